// The forms of the engine's lane loops a test holds to the same results: the widest the processor has, then each
// narrower one (a form the processor lacks runs as the widest it has).
#pragma once

#include "ltm/tme_internal.h"

inline constexpr tme::LaneForm kLaneForms[] = {tme::LaneForm::widest, tme::LaneForm::wide, tme::LaneForm::plain};

// The form named after a case's name in a failure ("" for the widest).
inline const char *LaneFormSuffix(tme::LaneForm form)
{
    switch (form)
    {
    case tme::LaneForm::widest:
        return "";
    case tme::LaneForm::wide:
        return ", 256-bit lanes";
    default:
        return ", plain lanes";
    }
}
