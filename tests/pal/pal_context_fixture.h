// A parameter-layer context as the object's creation leaves it: allocated without initialisation (here filled
// with a pattern, so that a field nobody writes shows), run-information words zero, every input structure at its
// defaults and the input table reset for a run.
#pragma once

#include "pal/ka_pal_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

class PalContextTest : public ::testing::Test
{
  protected:
    static constexpr uint8_t kPattern = 0xA5;

    void SetUp() override
    {
        context_.reset(new ka_pal_context);
        std::memset(context_.get(), kPattern, sizeof(ka_pal_context));
        std::memset(context_->run_info, 0, sizeof(context_->run_info));
        context_->buffer = nullptr;
        context_->buffer_size = 0;
        ka_pal_set_all_input_defaults(context_.get());
        ka_pal_init_input_table(context_.get());
    }

    void *Embedded(uint32_t slot) const
    {
        return reinterpret_cast<uint8_t *>(context_.get()) + ka_pal_input_offsets[slot];
    }

    std::unique_ptr<ka_pal_context> context_;
};
