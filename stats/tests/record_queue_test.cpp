// The writer's queue at its cap: counter deltas are added up, never lost;
// any other record is dropped and counted.

#include "stats/record_writer.h"

#include <gtest/gtest.h>

namespace velmora::stats {
namespace {

// Only the code varies, so the tests tell faults apart by it: 9 marks the one pushed at the cap.
Record fault(int code)
{
    return FaultMet{0, "audio", code, "fault"};
}

// Adds up over all records, so a test need not know whether the deltas were merged or where they
// stand; other records are skipped.
CounterDeltas deltas_in(const std::deque<Record>& records)
{
    CounterDeltas sum;
    for (const Record& record : records) {
        if (const auto* deltas = std::get_if<CounterDeltas>(&record)) {
            sum.lampMs += deltas->lampMs;
            sum.motorSteps += deltas->motorSteps;
        }
    }
    return sum;
}

TEST(RecordQueue, AtItsCapDeltasAreAddedUpAndOtherRecordsDroppedAndCounted)
{
    // Both cases then push 500/2 and 250/1. In the first, the waiting 10/1 grows to 760/4 and the
    // size stays 3. In the second, the two new deltas merge into one record of 750/3, which take()
    // hands over with the three faults: 4 records, one more than the cap.
    const struct {
        const char* name;
        std::vector<Record> waiting;  // up to the cap of 3
        std::size_t recordsAfter;
        CounterDeltas sum;  // of all deltas taken
    } cases[] = {
        {"deltas waiting take the new ones", {fault(1), CounterDeltas{10, 1}, fault(2)}, 3, {760, 4}},
        {"no deltas waiting: they wait beside the queue", {fault(1), fault(2), fault(3)}, 4, {750, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordQueue queue(3);
        for (const Record& record : c.waiting)
            EXPECT_TRUE(queue.push(record));
        EXPECT_TRUE(queue.push(CounterDeltas{500, 2}));
        // Pushed between the two deltas, to show that a refused record does not stop later deltas
        // from being taken.
        EXPECT_FALSE(queue.push(fault(9)));
        EXPECT_TRUE(queue.push(CounterDeltas{250, 1}));
        EXPECT_EQ(queue.dropped(), 1);

        const std::deque<Record> taken = queue.take();
        EXPECT_EQ(taken.size(), c.recordsAfter);
        EXPECT_EQ(deltas_in(taken).lampMs, c.sum.lampMs);
        EXPECT_EQ(deltas_in(taken).motorSteps, c.sum.motorSteps);
        for (const Record& record : taken) {
            if (const auto* met = std::get_if<FaultMet>(&record)) {
                EXPECT_NE(met->code, 9);
            }
        }
        EXPECT_TRUE(queue.empty());
        // The deltas kept beside the queue must be handed over once only, or they would be counted
        // twice.
        EXPECT_TRUE(queue.take().empty());
        EXPECT_TRUE(queue.push(fault(4)));  // room again
    }
}

TEST(RecordQueue, BelowItsCapEveryRecordWaitsInOrder)
{
    RecordQueue queue(10);
    for (int code = 1; code <= 5; ++code)
        EXPECT_TRUE(queue.push(fault(code)));
    const std::deque<Record> taken = queue.take();
    // Guards the indexing below, where code 1 is at index 0.
    ASSERT_EQ(taken.size(), 5u);
    for (int code = 1; code <= 5; ++code)
        EXPECT_EQ(std::get<FaultMet>(taken[static_cast<std::size_t>(code - 1)]).code, code);
    EXPECT_EQ(queue.dropped(), 0);
}

}  // namespace
}  // namespace velmora::stats
