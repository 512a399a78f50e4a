// A raw frame as the raw-capture pins offer it to the use cases that observe them.
#pragma once

#include <platform/mf.h>

struct IsysFrameRecord
{
    UINT64 descriptorValue8;
    UINT64 descriptorValue0;
    UINT64 bufferKey;
    UINT32 descriptorWord24;
    UINT32 descriptorWord32;
    IMFSample *sample;
    UINT64 bufferValue;
    UINT32 sequence;
    UINT64 itemValue16;
    UINT64 itemValue24;
    UINT8 item12Flag;
    UINT8 descriptor48Flag;
    UINT32 itemWord32;
    UINT32 itemWord40;
    UINT32 captureMode;
    UINT32 inputSlot;
    UINT8 accepted;
};

// A use case watching raw frames. It keeps the sample reference and the buffer holder it is given with each
// record, accepting or not, and gives both back when it is done with the frame.
struct IMFTObserver
{
    virtual bool OnNewInput(IsysFrameRecord *pRecord) = 0;
    virtual bool TriggerPipeline() = 0;

  protected:
    ~IMFTObserver() = default;
};

// A raw-capture pin as its observers see it.
struct IMFTSubject
{
    virtual void Attach(IMFTObserver *pObserver) = 0;
    virtual void Detach(IMFTObserver *pObserver) = 0;
    virtual void Notify(IMFSample *pSample) = 0;
    // Run and stop the raw stream.
    virtual void Start() = 0;
    virtual void Stop() = 0;

  protected:
    ~IMFTSubject() = default;
};
