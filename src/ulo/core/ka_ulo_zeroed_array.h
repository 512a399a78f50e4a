// An array of plain values that starts as zeros without writing them. The statistics store sizes its planes for the
// largest grid the library accepts, while a session's grid is most often far smaller: calloc hands a block
// this large out as fresh demand-zero pages, so only the cells a frame writes become resident, where a vector's
// zero fill would make every plane resident whole before the first frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

template <class T> class ka_ulo_zeroed_array
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                  "the array's zeros are its values' zero bytes");

  public:
    ka_ulo_zeroed_array() = default;

    // n values, each `value`; only a non-zero value is written. Throws std::bad_alloc, the array unchanged.
    void assign(size_t n, const T &value)
    {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        Storage fresh(n != 0 ? static_cast<T *>(std::calloc(n, sizeof(T))) : nullptr);
        if (n != 0 && fresh == nullptr)
            throw std::bad_alloc();
        if (!IsZero(value))
            for (size_t i = 0; i < n; ++i)
                fresh.get()[i] = value;
        m_values = std::move(fresh);
        m_size = n;
    }
    void clear()
    {
        m_values.reset();
        m_size = 0;
    }

    T *data()
    {
        return m_values.get();
    }
    const T *data() const
    {
        return m_values.get();
    }
    size_t size() const
    {
        return m_size;
    }
    bool empty() const
    {
        return m_size == 0;
    }
    T &operator[](size_t i)
    {
        return m_values.get()[i];
    }
    const T &operator[](size_t i) const
    {
        return m_values.get()[i];
    }
    T *begin()
    {
        return data();
    }
    T *end()
    {
        return data() + m_size;
    }
    const T *begin() const
    {
        return data();
    }
    const T *end() const
    {
        return data() + m_size;
    }

  private:
    struct Free
    {
        void operator()(T *p) const
        {
            std::free(p);
        }
    };
    using Storage = std::unique_ptr<T, Free>;

    static bool IsZero(const T &value)
    {
        const auto *bytes = reinterpret_cast<const unsigned char *>(&value);
        for (size_t i = 0; i < sizeof(T); ++i)
            if (bytes[i] != 0)
                return false;
        return true;
    }

    Storage m_values;
    size_t m_size = 0;
};
