#include "mft/dmftglobals.h"

DmftProcessValues &DmftGlobals()
{
    static DmftProcessValues values;
    return values;
}
