// The parameter layer's stateful kernel objects and what they are given: the registry that owns them and calls
// them by kernel uuid, and the input provider that hands them this run's input payloads (falling back to
// default-filled copies) and the run's direct-input pointers.
#pragma once

#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_record_index.h"
#include "pal/ka_pal_registry.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class PalObjectRegistry;

// Values by id for one run, refilled every run into storage kept from run to run, so that a frame's run makes no
// allocation once the first runs sized it. The first value added under an id stands.
template <typename T> class PalRunIndex
{
  public:
    void clear()
    {
        entries_.clear();
    }
    void add(int32_t id, T value)
    {
        entries_.emplace_back(id, value);
    }
    // Once every value of the run is added: in id order, later values of an id dropped.
    void seal()
    {
        auto byId = [](const std::pair<int32_t, T> &a, const std::pair<int32_t, T> &b) { return a.first < b.first; };
        std::stable_sort(entries_.begin(), entries_.end(), byId);
        entries_.erase(std::unique(entries_.begin(), entries_.end(),
                                   [](const std::pair<int32_t, T> &a, const std::pair<int32_t, T> &b) {
                                       return a.first == b.first;
                                   }),
                       entries_.end());
    }
    // The value of the id, null when the run has none.
    const T *find(int32_t id) const
    {
        const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                         [](const std::pair<int32_t, T> &e, int32_t key) { return e.first < key; });
        return it != entries_.end() && it->first == id ? &it->second : nullptr;
    }

  private:
    std::vector<std::pair<int32_t, T>> entries_;
};

// A kernel that keeps state between frames and decides itself whether its record must be recomputed.
class PalObject
{
  public:
    virtual void registerKernels(PalObjectRegistry &registry) = 0;
    virtual ~PalObject() = default;
};

// The pair of calls through which the registry reaches one kernel of an object, bound to that object.
struct PalKernelCallbacks
{
    std::function<bool(const ka_isp_vyr_run_kernels &)> isChanged;
    std::function<uint32_t(const ka_isp_vyr_run_kernels &)> run;
    int32_t uuid;
};

class PalObjectRegistry
{
  public:
    PalObjectRegistry() = default;
    PalObjectRegistry(const PalObjectRegistry &) = delete;
    PalObjectRegistry &operator=(const PalObjectRegistry &) = delete;
    ~PalObjectRegistry();

    // Takes the object and lets it register its kernels.
    void addObject(std::unique_ptr<PalObject> object);
    void registerKernel(std::function<bool(const ka_isp_vyr_run_kernels &)> isChanged,
                        std::function<uint32_t(const ka_isp_vyr_run_kernels &)> run, int32_t uuid);
    // Maps every listed uuid to its first entry. A null list returns 32 and leaves no run kernels, so that no
    // object reads an entry of an earlier run's list.
    uint32_t setRunKernels(const ka_isp_vyr_kernel_list *list);
    // Runs every callback pair of the uuid in registration order, unless force is set only those whose isChanged
    // says so; the result of the last run, or 32 when nothing ran (ran, when given, tells which).
    uint32_t runKernel(int32_t uuid, bool force, bool *ran = nullptr);
    // Every pair whose uuid the run lists and whose isChanged holds runs once; results are not kept.
    void runAll();
    const ka_isp_vyr_run_kernels *findRunKernel(int32_t uuid) const;

  private:
    std::vector<std::unique_ptr<PalObject>> objects_;
    std::vector<PalKernelCallbacks> callbacks_;
    PalRunIndex<const ka_isp_vyr_run_kernels *> run_kernels_;
};

class PalInputProvider
{
  public:
    // Default-filled buffers for every input id the listed kernels take (one per id), and the direct-input
    // slots. Allocation failures throw std::bad_alloc.
    explicit PalInputProvider(const ka_isp_vyr_kernel_list *list);
    PalInputProvider(const PalInputProvider &) = delete;
    PalInputProvider &operator=(const PalInputProvider &) = delete;
    ~PalInputProvider() = default;

    // Indexes the blob's input records, the first record of an id winning; the walk ends at a record shorter
    // than its header or reaching past the blob. A missing or empty blob returns 32 and leaves no run inputs,
    // so that nothing reads the records of an earlier run's blob.
    uint32_t setInputBlob(const ka_binary_data *blob);
    // The run's 22 direct inputs; 32 for null, the earlier ones kept.
    uint32_t setDirectInputs(void *const *direct_inputs);
    // 32 outside 0 to 21; else 0 with the stored pointer (null when no run supplied one).
    uint32_t getDirectInput(int32_t index, void **pointer) const;
    // This run's payload of the id, else its default buffer; 32 with nothing stored when it has neither.
    uint32_t getInput(int32_t id, void **pointer) const;

  private:
    std::map<int32_t, std::vector<uint64_t>> default_inputs_;
    PalRunIndex<void *> run_inputs_;
    std::map<int32_t, void *> direct_inputs_;
};

// The input ids that the kernel of a uuid takes, in the order of its compute's parameters: 0 with the list
// replaced; 32 with the list untouched for a uuid outside the table.
uint32_t ka_pal_get_kernel_inputs(int32_t uuid, std::vector<int32_t> *inputs);
