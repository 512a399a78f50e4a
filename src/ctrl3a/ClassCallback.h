// Callback interface through which the 3A controller reaches back into its owner without knowing its type.
#pragma once

#include <platform/types.h>

struct IClassCallback
{
    virtual ~IClassCallback() = default;
    virtual HRESULT Call(void *pArg) = 0;
};
