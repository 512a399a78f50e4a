// A driver control whose records a test writes and whose reads it can fail, one id at a time.
#pragma once

#include <platform/com.h>
#include <platform/ks.h>

#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

DEFINE_GUID(kFakeDriverSet, 0x7ddc061d, 0xc83e, 0x463b, 0xbd, 0xd8, 0x35, 0xfe, 0xb9, 0x21, 0xa2, 0x5a);
DEFINE_GUID(kFakePlatformSet, 0xfeb9695c, 0xc7df, 0x4d40, 0x80, 0x19, 0x00, 0xfa, 0x04, 0x72, 0x88, 0xff);

class FakeDriverControl final : public IKsControl
{
  public:
    // Keys: (0, id) on the driver set, (1, id) on the platform set.
    std::map<std::pair<int, ULONG>, std::vector<BYTE>> records;
    std::set<std::pair<int, ULONG>> failing;
    std::vector<ULONG> reads;
    ULONG lastNodeId = 0;
    // Bytes a faulty driver claims to have written beyond its record.
    ULONG overReport = 0;

    FakeDriverControl()
    {
        std::vector<BYTE> module(1212, 0);
        Text(module, 16, "SIMS4K");
        Text(module, 32, "QHWX9001");
        Text(module, 96, "DEFAULT");
        Wide(module, 166, "c:/graphs/");
        module[163] = 1; // every frame takes an exposure of its own, as on the simulated module
        Word(module, 1208, 1);
        records[{0, 4}] = module;
        std::vector<BYTE> mode(64, 0);
        Word(mode, 8, 2048);
        Word(mode, 20, 1);
        records[{0, 11}] = mode;
        records[{1, 12}] =
            PlatformAnswer("\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Fake\\Parameters", 1);
        records[{0, 18}] = {1, 0, 0, 0};
        // The sensor block the 3A controller starts on (timing words left to their defaults).
        records[{0, 20}] = std::vector<BYTE>(28, 0);
        records[{0, 23}] = std::vector<BYTE>(224, 0);
        records[{0, 24}] = {2};
        records[{0, 26}] = {1};
    }

    static void Text(std::vector<BYTE> &r, size_t at, const char *text)
    {
        std::memcpy(r.data() + at, text, std::strlen(text));
    }
    static void Wide(std::vector<BYTE> &r, size_t at, const std::string &text)
    {
        for (size_t i = 0; i < text.size(); ++i)
            r[at + 2 * i] = static_cast<BYTE>(text[i]);
    }
    static void Word(std::vector<BYTE> &r, size_t at, UINT32 value)
    {
        std::memcpy(r.data() + at, &value, sizeof(value));
    }
    static std::vector<BYTE> PlatformAnswer(const std::string &path, UINT32 platformKind)
    {
        std::vector<BYTE> answer(640, 0);
        Word(answer, 28, 1);
        Word(answer, 32, platformKind);
        Wide(answer, 120, path);
        return answer;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IKsControl)
        {
            *ppv = static_cast<IKsControl *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++m_ref;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG n = --m_ref;
        if (n == 0)
            delete this;
        return n;
    }
    STDMETHODIMP KsProperty(PKSPROPERTY p, ULONG length, LPVOID data, ULONG size, ULONG *returned) override
    {
        const int set = p->Set == kFakeDriverSet ? 0 : p->Set == kFakePlatformSet ? 1 : -1;
        reads.push_back(p->Id);
        if (p->Id == 18 && length >= sizeof(KSP_NODE))
            lastNodeId = reinterpret_cast<KSP_NODE *>(p)->NodeId;
        const auto key = std::make_pair(set, p->Id);
        if (set < 0 || failing.count(key) != 0)
            return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
        auto it = records.find(key);
        if (it == records.end())
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        if (size < it->second.size())
            return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
        std::memcpy(data, it->second.data(), it->second.size());
        *returned = static_cast<ULONG>(it->second.size()) + overReport;
        return S_OK;
    }
    STDMETHODIMP KsMethod(PKSMETHOD, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    // The 3A controller's driver events are taken and never signalled.
    STDMETHODIMP KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return S_OK;
    }

  private:
    std::atomic<ULONG> m_ref{1};
};
