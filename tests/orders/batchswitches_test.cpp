// The batch switches by the order browser's names: each name must reach exactly one byte of the
// loader, the per-load ones must go after a load and the run ones must stay, or a batch would
// ask on every construction or write back what it only meant to read.

#include "catalogue/batchswitches.h"

#include <gtest/gtest.h>
#include <set>

using namespace catalogue;

namespace {

// Without this, two names sharing one byte would set each other.
TEST(BatchSwitches, EveryNameHasItsOwnByte) {
    BatchState state;
    std::set<const bool*> bytes;
    for (int i = 0; i < kBatchSwitchCount; ++i) {
        const auto s = static_cast<BatchSwitch>(i);
        SCOPED_TRACE(BatchSwitchName(s));
        EXPECT_TRUE(bytes.insert(&BatchSwitchByte(state, s)).second);
        EXPECT_STRNE(BatchSwitchName(s), "");
    }
}

// Without this, an ask switch could survive its construction and the dialog would come back.
TEST(BatchSwitches, LoadSwitchesGoAfterEachLoadRunSwitchesStay) {
    for (int i = 0; i < kBatchSwitchCount; ++i) {
        const auto s = static_cast<BatchSwitch>(i);
        SCOPED_TRACE(BatchSwitchName(s));
        BatchState state;
        const bool before = IsSet(state, s);
        SetSwitch(state, s, !before);
        state.clearAfterLoad();
        switch (LifeOf(s)) {
        case BatchSwitchLife::Load:
            EXPECT_EQ(IsSet(state, s), before);
            break;
        case BatchSwitchLife::Run:
            EXPECT_TRUE(IsSet(state, s));
            break;
        case BatchSwitchLife::UntilCleared:
            // FixedPriceEdit stays for its action to clear; ShowCalcWarnings comes back on.
            EXPECT_TRUE(IsSet(state, s));
            break;
        }
    }
}

// Without this, the browser's names and the loader's older ones could drift apart.
TEST(BatchSwitches, BrowserNamesReachTheLoadersBytes) {
    BatchState state;
    SetSwitches(state, {BatchSwitch::EditingOrderConstruction, BatchSwitch::BatchHeadless,
                        BatchSwitch::BatchNoWriteBack, BatchSwitch::BatchAskDiscounts,
                        BatchSwitch::BatchApplyProfiles});
    EXPECT_TRUE(state.flags.RecalcOnClose);
    EXPECT_TRUE(state.calcMode.batch);
    EXPECT_TRUE(state.flags.NoStore);
    EXPECT_TRUE(state.flags.AskPrices);
    EXPECT_TRUE(state.apply.Articles);
    EXPECT_FALSE(state.apply.ProfileSystem);
}

// Without this, a waybill, a report read or a buffer copy would overwrite the stored order.
TEST(BatchSwitches, ReadingRunsDoNotWriteBack) {
    const BatchSwitch readers[] = {BatchSwitch::BatchNoWriteBack, BatchSwitch::BatchReadOnlyRun,
                                   BatchSwitch::BatchWaybill, BatchSwitch::BatchCollectMaterials,
                                   BatchSwitch::BatchToBuffer};
    BatchState state;
    EXPECT_FALSE(WritesBack(state)); // not an order construction
    SetSwitch(state, BatchSwitch::EditingOrderConstruction);
    EXPECT_TRUE(WritesBack(state));
    for (BatchSwitch r : readers) {
        SCOPED_TRACE(BatchSwitchName(r));
        BatchState s;
        SetSwitches(s, {BatchSwitch::EditingOrderConstruction, BatchSwitch::BatchHeadless, r});
        EXPECT_FALSE(WritesBack(s));
    }
}

// Without this, a failed run would leave its change applied to the next action's constructions.
TEST(BatchSwitches, RunEndClearsApplyAndAskButNotFixedPrice) {
    BatchState state;
    SetSwitches(state, {BatchSwitch::BatchAskGlazing, BatchSwitch::BatchApplyGlazing,
                        BatchSwitch::BatchApplyHardware, BatchSwitch::FixedPriceEdit});
    ClearRunSwitches(state);
    EXPECT_FALSE(IsSet(state, BatchSwitch::BatchAskGlazing));
    EXPECT_FALSE(IsSet(state, BatchSwitch::BatchApplyGlazing));
    EXPECT_FALSE(IsSet(state, BatchSwitch::BatchApplyHardware));
    EXPECT_TRUE(IsSet(state, BatchSwitch::FixedPriceEdit));
}

} // namespace
