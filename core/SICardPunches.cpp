/*
 * Keeps the process's single card record factory, made on first use: the setter replaces it and
 * the getter returns a reference.
 */
#include "core/SICardPunches.h"

namespace {
TSICardRecordFactory &factoryRef()
{
    static TSICardRecordFactory factory;
    return factory;
}
} // namespace

void SetSICardRecordFactory(TSICardRecordFactory factory) { factoryRef() = std::move(factory); }

const TSICardRecordFactory &SICardRecordFactory() { return factoryRef(); }
