// The dispatcher's growable array: an element array and a 32-bit count. It holds the candidate handles, the
// plug-in records and the adapter records; every growth allocates the new array and copies, so an element is
// never moved behind a caller's back while the old array is still read.
#pragma once

#include <platform/types.h>

#include <cstdint>
#include <new>
#include <stdexcept>

namespace Nuq
{

// Thrown when a range is inserted at a position beyond the count.
class NuqVectorRangeError : public std::out_of_range
{
  public:
    NuqVectorRangeError() : std::out_of_range("NuqVector: position beyond the count")
    {
    }
};

template <class T> class NuqVector
{
  public:
    NuqVector() = default;
    NuqVector(const NuqVector &other)
    {
        insert(0, other.begin(), other.end());
    }
    NuqVector(NuqVector &&other) noexcept : m_data(other.m_data), m_count(other.m_count)
    {
        other.m_data = nullptr;
        other.m_count = 0;
    }
    NuqVector &operator=(const NuqVector &other)
    {
        if (this != &other)
        {
            NuqVector copy(other);
            Swap(copy);
        }
        return *this;
    }
    NuqVector &operator=(NuqVector &&other) noexcept
    {
        if (this != &other)
        {
            clear();
            Swap(other);
        }
        return *this;
    }
    ~NuqVector()
    {
        delete[] m_data;
    }

    UINT32 size() const
    {
        return m_count;
    }
    bool empty() const
    {
        return m_count == 0;
    }
    T &operator[](UINT32 index)
    {
        return m_data[index];
    }
    const T &operator[](UINT32 index) const
    {
        return m_data[index];
    }
    T *begin()
    {
        return m_data;
    }
    T *end()
    {
        return m_data + m_count;
    }
    const T *begin() const
    {
        return m_data;
    }
    const T *end() const
    {
        return m_data + m_count;
    }
    T *data()
    {
        return m_data;
    }
    const T *data() const
    {
        return m_data;
    }

    // One element more: a new array of count + 1 elements takes the old ones and the new one.
    void push_back(const T &value)
    {
        insert(m_count, &value, &value + 1);
    }

    // The elements [first, last) at position; a position beyond the count throws NuqVectorRangeError, a count
    // that would pass 32 bits std::bad_alloc. The array stays as it was when either is thrown.
    void insert(UINT32 position, const T *first, const T *last)
    {
        if (position > m_count)
            throw NuqVectorRangeError();
        if (first == last)
            return;
        const uint64_t added = static_cast<uint64_t>(last - first);
        if (added > UINT32_MAX - static_cast<uint64_t>(m_count))
            throw std::bad_alloc();
        const UINT32 count = m_count + static_cast<UINT32>(added);
        T *grown = new T[count];
        try
        {
            UINT32 k = 0;
            for (UINT32 i = 0; i < position; ++i)
                grown[k++] = m_data[i];
            for (const T *p = first; p != last; ++p)
                grown[k++] = *p;
            for (UINT32 i = position; i < m_count; ++i)
                grown[k++] = m_data[i];
        }
        catch (...)
        {
            delete[] grown;
            throw;
        }
        delete[] m_data;
        m_data = grown;
        m_count = count;
    }

    // count elements: the first ones kept, new ones value-initialised.
    void resize(UINT32 count)
    {
        if (count == m_count)
            return;
        T *resized = count != 0 ? new T[count]() : nullptr;
        try
        {
            for (UINT32 i = 0; i < count && i < m_count; ++i)
                resized[i] = m_data[i];
        }
        catch (...)
        {
            delete[] resized;
            throw;
        }
        delete[] m_data;
        m_data = resized;
        m_count = count;
    }

    void clear()
    {
        delete[] m_data;
        m_data = nullptr;
        m_count = 0;
    }

  private:
    void Swap(NuqVector &other) noexcept
    {
        T *data = m_data;
        m_data = other.m_data;
        other.m_data = data;
        const UINT32 count = m_count;
        m_count = other.m_count;
        other.m_count = count;
    }

    T *m_data = nullptr;
    UINT32 m_count = 0;
};

} // namespace Nuq
