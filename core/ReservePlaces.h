#pragma once

#include <functional>

class Table;

// Reserve places: a card read at the finish whose owner nobody can tell is
// stored on a participant of its own in the reserve category, to be given to
// its runner later. The card services make them through a maker they are
// given, so that what they write never depends on what else the process did.
namespace ReservePlace {
// The category of the reserve places.
inline constexpr int KatNr = 11000;
} // namespace ReservePlace

// Appends a reserve participant (category ReservePlace::KatNr, the translated
// name "Reserve", every other field at its default) with the next free IdNr
// and returns that IdNr. The number and the record go in under one write lock,
// so two workstations reading cards at once cannot take the same IdNr; inside
// an open transaction the place is gone again when that one is rolled back.
// Throws when the record cannot be written (nothing is left behind then).
int AddReserveTeiln(Table &teiln);

// What a card service calls to make a reserve place on the participants'
// table: the new place's IdNr. The program's maker is AddReserveTeiln.
using TReservePlaceMaker = std::function<int(Table &teiln)>;
