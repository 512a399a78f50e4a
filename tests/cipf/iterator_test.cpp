/*
 * Checks how a pipe's stages are grouped into iterations, run and waited for, and how buffers find
 * their terminals inside one iteration. Each test makes stages through the fixture, connects them
 * into its pipe and then creates the iterator from that pipe. Stages made with working set to
 * false only feed or drain the others and take no part in an iteration. Execution is judged by the
 * shared journal the test stages write to, buffer binding by the terminals' fields and the
 * captured log.
 */
#include <string>
#include <vector>

#include "cipr/ka_tfw.h"
#include "pipe_test_backend.h"

namespace
{
// The letter fills the top byte, so 'A' (0x41) gives 0x41000000. A letter never gives 0, the value
// that ends an enumeration.
constexpr uint32_t Uid(char letter)
{
    return static_cast<uint32_t>(letter) << 24;
}

class IteratorTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The journal is shared by the tests, and they compare it whole, so entries left by an
        // earlier test would break the comparison.
        Journal().clear();
        m_pipe.reset(ka_cipf_pipe_create());
        ASSERT_NE(m_pipe, nullptr);
    }
    // The fixture keeps no list of the stages it makes, so each test has to connect all of its
    // stages for the pipe to take them over.
    ka_cipf_stage *Stage(char letter, uint32_t inputs, uint32_t outputs, bool working = true)
    {
        return MakeTestStage(Uid(letter), inputs, outputs, working);
    }
    ka_cipf_pipe *Pipe()
    {
        return m_pipe.get();
    }

    // Outlives the iterators and buffers of a test, which are locals of the test body and go
    // first.
    PipePtr m_pipe;
};

// Frame terminals take frame buffers only.
BufferPtr FrameBuffer()
{
    BufferPtr buffer(ka_cipf_buffer_create());
    buffer->payload_tag = KA_CIPF_BUFFER_TAG_FRAME;
    return buffer;
}

// Uid 0 marks the end of the enumeration, so the loop needs no count; an empty iteration gives an
// empty vector.
std::vector<uint32_t> StageUids(const ka_cipf_iteration *iteration)
{
    std::vector<uint32_t> uids;
    for (uint32_t n = 0;; ++n)
    {
        uint32_t uid = ka_cipf_iteration_enumerate_stages(iteration, n);
        if (uid == 0)
            return uids;
        uids.push_back(uid);
    }
}

// A and D keep index 0 because only B and C are given another one. C lands before B although B
// feeds it and was connected earlier: the index alone decides the order of the iterations.
TEST_F(IteratorTest, WorkingStagesGroupByIterationIndexInAscendingOrder)
{
    // X (external, no operations) feeds A and B; A is the source of two connections.
    ka_cipf_stage *x = Stage('X', 0, 2, false);
    ka_cipf_stage *a = Stage('A', 1, 2);
    ka_cipf_stage *b = Stage('B', 1, 1);
    ka_cipf_stage *c = Stage('C', 2, 0);
    ka_cipf_stage *d = Stage('D', 1, 0);
    ASSERT_EQ(Connect(Pipe(), x, 0, a, 0), 0);
    ASSERT_EQ(Connect(Pipe(), x, 1, b, 0), 0);
    ASSERT_EQ(Connect(Pipe(), a, 0, c, 0), 0);
    ASSERT_EQ(Connect(Pipe(), a, 1, d, 0), 0);
    ASSERT_EQ(Connect(Pipe(), b, 0, c, 1), 0);
    ASSERT_EQ(ka_cipf_stage_set_iteration_index(b, 2), 0);
    ASSERT_EQ(ka_cipf_stage_set_iteration_index(c, 1), 0);

    LogCapture log;
    IteratorPtr iterator(ka_cipf_iterator_create(Pipe()));
    ASSERT_NE(iterator, nullptr);
    ka_cipf_iteration *first = ka_cipf_iterator_get_first(iterator.get());
    ASSERT_NE(first, nullptr);
    ka_cipf_iteration *second = ka_cipf_iteration_next(first);
    ASSERT_NE(second, nullptr);
    ka_cipf_iteration *third = ka_cipf_iteration_next(second);
    ASSERT_NE(third, nullptr);
    // The chain ends with null after the highest index in use.
    EXPECT_EQ(ka_cipf_iteration_next(third), nullptr);
    EXPECT_EQ(first->index, 0u);
    EXPECT_EQ(second->index, 1u);
    EXPECT_EQ(third->index, 2u);

    EXPECT_EQ(StageUids(first), (std::vector<uint32_t>{Uid('A'), Uid('D')}));
    EXPECT_EQ(StageUids(second), (std::vector<uint32_t>{Uid('C')}));
    EXPECT_EQ(StageUids(third), (std::vector<uint32_t>{Uid('B')}));
    // One parcel per terminal: A's three, D's one.
    EXPECT_EQ(ka_list_count(first->parcels), 4u);
    // A and D hold places 0 and 1, so place 2 is the first one past the end.
    EXPECT_EQ(ka_cipf_iteration_enumerate_stages(first, 2), 0u);
    EXPECT_EQ(ka_cipf_iteration_enumerate_stages(nullptr, 0), 0u);
    EXPECT_EQ(ka_cipf_iteration_next(nullptr), nullptr);
}

// Executing an iteration waits for each stage but the last; that wait is left to the caller, so
// "wait B" appears only after ka_cipf_iteration_wait.
TEST_F(IteratorTest, ExecuteWaitsEachStageBeforeTheNext)
{
    ka_cipf_stage *x = Stage('X', 0, 1, false);
    ka_cipf_stage *a = Stage('A', 1, 1);
    ka_cipf_stage *b = Stage('B', 1, 0);
    ASSERT_EQ(Connect(Pipe(), x, 0, a, 0), 0);
    ASSERT_EQ(Connect(Pipe(), a, 0, b, 0), 0);
    IteratorPtr iterator(ka_cipf_iterator_create(Pipe()));
    ka_cipf_iteration *iteration = ka_cipf_iterator_get_first(iterator.get());
    // Nothing has been executed yet, so there is nothing to wait for and the call is refused.
    EXPECT_EQ(ka_cipf_iteration_wait(iteration), -ka_err_argument);
    ASSERT_EQ(ka_cipf_iteration_execute(iteration), 0);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"execute A", "wait A", "execute B"}));
    ASSERT_EQ(ka_cipf_iteration_wait(iteration), 0);
    EXPECT_EQ(Journal().back(), "wait B");

    // A failing stage stops the pass; the stages before it stay executed.
    Journal().clear();
    // The status is planted in B's private record. B still journals its attempt before it fails,
    // which is why the expected entries match those of the good pass.
    static_cast<TestBackendPrivate *>(ka_cipf_stage_get_private(b))->execute_status = -ka_err_data;
    EXPECT_EQ(ka_cipf_iteration_execute(iteration), -ka_err_data);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"execute A", "wait A", "execute B"}));
    EXPECT_EQ(ka_cipf_iteration_execute(nullptr), -ka_err_argument);
}

// Follows one input terminal of A through binding, taking out and replacing a buffer, then tries
// buffers the iteration has to refuse.
TEST_F(IteratorTest, BuffersBindToTheirTerminalsWithinTheIteration)
{
    ka_cipf_stage *x = Stage('X', 0, 1, false);
    ka_cipf_stage *a = Stage('A', 1, 1);
    ka_cipf_stage *y = Stage('Y', 1, 0, false);
    ASSERT_EQ(Connect(Pipe(), x, 0, a, 0), 0);
    ASSERT_EQ(Connect(Pipe(), a, 0, y, 0), 0);
    IteratorPtr iterator(ka_cipf_iterator_create(Pipe()));
    ka_cipf_iteration *iteration = ka_cipf_iterator_get_first(iterator.get());
    ka_cipf_terminal *input = ka_cipf_stage_get_input_terminal(a, 0);

    // Bound through its association, the buffer learns its terminal.
    BufferPtr buffer = FrameBuffer();
    ASSERT_EQ(ka_cipf_buffer_set_association(buffer.get(), {Uid('A'), input->uid, 0}), 0);
    ASSERT_EQ(ka_cipf_iteration_set_buffer(iteration, buffer.get()), 0);
    EXPECT_EQ(ka_cipf_buffer_get_terminal(buffer.get()), input);
    EXPECT_EQ(input->current_buffer, buffer.get());
    // Setting the buffer that is already bound to this terminal is accepted, not treated as a
    // conflict.
    ASSERT_EQ(ka_cipf_iteration_set_buffer(iteration, buffer.get()), 0);

    // Getting a buffer by association also takes it out: the terminal's current_buffer is null
    // afterwards.
    ka_cipf_buffer *taken = nullptr;
    const ka_cipf_association association{Uid('A'), input->uid, 0};
    ASSERT_EQ(ka_cipf_iteration_get_buffer_by_association(iteration, &association, &taken), 0);
    EXPECT_EQ(taken, buffer.get());
    EXPECT_EQ(input->current_buffer, nullptr);

    // The caller's template is replaced by the buffer the terminal holds.
    BufferPtr produced = FrameBuffer();
    // Written straight into the terminal, so the buffer has no link back to it until
    // ka_cipf_iteration_get_buffer sets one.
    input->current_buffer = produced.get();
    BufferPtr request = FrameBuffer();
    ASSERT_EQ(ka_cipf_buffer_set_association(request.get(), {Uid('A'), input->uid, 0}), 0);
    // The handle works both ways: going in it names the terminal through its association, coming
    // out it points to the held buffer. The request stays owned by its BufferPtr, so overwriting
    // the handle loses nothing.
    ka_cipf_buffer *handle = request.get();
    ASSERT_EQ(ka_cipf_iteration_get_buffer(iteration, &handle), 0);
    EXPECT_EQ(handle, produced.get());
    EXPECT_EQ(ka_cipf_buffer_get_terminal(produced.get()), input);

    LogCapture log;
    // The external stages take no part, so their terminals are not this iteration's.
    BufferPtr outside = FrameBuffer();
    ASSERT_EQ(ka_cipf_buffer_add_reference(outside.get(), KA_CIPF_REFERENCE_TERMINAL,
                                           ka_cipf_stage_get_output_terminal(x, 0)),
              0);
    EXPECT_EQ(ka_cipf_iteration_set_buffer(iteration, outside.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("buffer not from this iterator!"));
    BufferPtr loose(ka_cipf_buffer_create());
    EXPECT_EQ(ka_cipf_iteration_set_buffer(iteration, loose.get()), -ka_err_argument);
    EXPECT_TRUE(log.Contains("not associated!"));
    // The variable taken still points to the first buffer from the earlier success, so the null
    // check below shows that a failed search clears the result.
    const ka_cipf_association nowhere{Uid('Z'), 1, 0};
    EXPECT_EQ(ka_cipf_iteration_get_buffer_by_association(iteration, &nowhere, &taken), -ka_err_argument);
    EXPECT_EQ(taken, nullptr);
    EXPECT_TRUE(log.Contains("Buffer with given association cannot be found!"));
    EXPECT_EQ(ka_cipf_iteration_set_buffer(nullptr, loose.get()), -ka_err_argument);
    ka_cipf_buffer *none = nullptr;
    EXPECT_EQ(ka_cipf_iteration_get_buffer(iteration, &none), -ka_err_argument);
}

// Null is refused on creation and accepted on destruction.
TEST_F(IteratorTest, NullPipeGivesNoIterator)
{
    EXPECT_EQ(ka_cipf_iterator_create(nullptr), nullptr);
    ka_cipf_iterator_destroy(nullptr);
    // A pipe without working stages still has its iteration 0, empty.
    IteratorPtr iterator(ka_cipf_iterator_create(Pipe()));
    ASSERT_NE(iterator, nullptr);
    EXPECT_EQ(ka_cipf_iteration_enumerate_stages(ka_cipf_iterator_get_first(iterator.get()), 0), 0u);
}
} // namespace
