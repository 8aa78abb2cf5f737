#pragma once

// A competition data object for the process that makes no reserve place and
// counts who asked it for one: installed as the process's object, it shows
// that a finish service uses what it is given and never reaches for the
// object made on first use. Uninstalled when the guard goes.
#include "core/AppCfg.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"

#include <memory>

class RefusingWKDaten : public TPXWKDaten
{
public:
    int AddReserveTeiln(Table &) override
    {
        ++m_asked;
        return -1;
    }
    static int asked() { return m_asked; }

    // Installs one on the program settings for as long as it lives.
    struct Installed
    {
        Installed()
        {
            m_asked = 0;
            std::unique_ptr<RefusingWKDaten> data(new RefusingWKDaten(AppCfg(), WKCfg()));
            data->initialize();
            SetWKDaten(std::move(data));
        }
        ~Installed() { FreeWKDaten(); }
        Installed(const Installed &) = delete;
        Installed &operator=(const Installed &) = delete;
    };

private:
    using TPXWKDaten::TPXWKDaten;
    static inline int m_asked = 0;
};
