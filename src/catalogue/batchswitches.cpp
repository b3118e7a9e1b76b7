/*
 * Lets actions set, clear and test batch switches by name, while each value lives in a field of
 * BatchState. BatchSwitchByte holds the mapping, and the setters and IsSet all go through it.
 * LifeOf derives a switch's lifetime from its place in the enum, and ClearRunSwitches combines the
 * two to reset what a run leaves behind. WritesBack reads the fields directly, so a change to the
 * mapping has to be checked against it too.
 */
#include "catalogue/batchswitches.h"

namespace catalogue {

// The texts are literals: the pointer stays valid for the whole program and must not be freed.
// With no default branch, compilers that check enum switches can report a new enumerator that has
// no case.
const char* BatchSwitchName(BatchSwitch s) {
    switch (s) {
    case BatchSwitch::EditingOrderConstruction:
        return "EditingOrderConstruction";
    case BatchSwitch::BatchHeadless:
        return "BatchHeadless";
    case BatchSwitch::BatchNoWriteBack:
        return "BatchNoWriteBack";
    case BatchSwitch::BatchRebuildTotals:
        return "BatchRebuildTotals";
    case BatchSwitch::BatchEditSizes:
        return "BatchEditSizes";
    case BatchSwitch::BatchChangeModel:
        return "BatchChangeModel";
    case BatchSwitch::BatchToBuffer:
        return "BatchToBuffer";
    case BatchSwitch::BatchWaybill:
        return "BatchWaybill";
    case BatchSwitch::BatchManufacture:
        return "BatchManufacture";
    case BatchSwitch::BatchDrawingRun:
        return "BatchDrawingRun";
    case BatchSwitch::BatchKeepCalculation:
        return "BatchKeepCalculation";
    case BatchSwitch::BatchSetReadyDate:
        return "BatchSetReadyDate";
    case BatchSwitch::BatchCollectMaterials:
        return "BatchCollectMaterials";
    case BatchSwitch::BatchReadOnlyRun:
        return "BatchReadOnlyRun";
    case BatchSwitch::BatchPositionRangeLabel:
        return "BatchPositionRangeLabel";
    case BatchSwitch::BatchPositionIdLabel:
        return "BatchPositionIdLabel";
    case BatchSwitch::BatchPositionRecNoLabel:
        return "BatchPositionRecNoLabel";
    case BatchSwitch::KeepStoredModel:
        return "KeepStoredModel";
    case BatchSwitch::ModelLoadFailed:
        return "ModelLoadFailed";
    case BatchSwitch::EditorAbandoned:
        return "EditorAbandoned";
    case BatchSwitch::BatchAskDiscounts:
        return "BatchAskDiscounts";
    case BatchSwitch::BatchAskGlazing:
        return "BatchAskGlazing";
    case BatchSwitch::BatchAskProfileSystem:
        return "BatchAskProfileSystem";
    case BatchSwitch::BatchAskLamination:
        return "BatchAskLamination";
    case BatchSwitch::BatchAskHardware:
        return "BatchAskHardware";
    case BatchSwitch::BatchApplyDiscounts:
        return "BatchApplyDiscounts";
    case BatchSwitch::BatchApplyGlazing:
        return "BatchApplyGlazing";
    case BatchSwitch::BatchApplyProfileSystem:
        return "BatchApplyProfileSystem";
    case BatchSwitch::BatchApplyProfiles:
        return "BatchApplyProfiles";
    case BatchSwitch::BatchApplyLamination:
        return "BatchApplyLamination";
    case BatchSwitch::BatchApplyHardware:
        return "BatchApplyHardware";
    case BatchSwitch::FixedPriceEdit:
        return "FixedPriceEdit";
    case BatchSwitch::ShowCalcWarnings:
        return "ShowCalcWarnings";
    }
    // Reached only for a value outside the enum; the caller still gets a valid empty text and not
    // null.
    return "";
}

// Relies on the order of declaration, testing from the last group backwards, so a new enumerator
// must be placed inside the group whose lifetime it shares. BatchApplyGlazing lies between
// BatchApplyDiscounts and FixedPriceEdit and gives Run; BatchAskHardware, one place before
// BatchApplyDiscounts, gives Load.
BatchSwitchLife LifeOf(BatchSwitch s) {
    if (s >= BatchSwitch::FixedPriceEdit)
        return BatchSwitchLife::UntilCleared;
    if (s >= BatchSwitch::BatchApplyDiscounts)
        return BatchSwitchLife::Run;
    return BatchSwitchLife::Load;
}

// The reference leads into the caller's state: writing through it changes the switch at once, and
// it must not outlive that state.
bool& BatchSwitchByte(BatchState& b, BatchSwitch s) {
    BatchFlags& f = b.flags;
    switch (s) {
    // The browser's names for the loader's older bytes.
    case BatchSwitch::EditingOrderConstruction:
        // The field has another name but is the same byte: setting this switch sets the
        // RecalcOnClose that WritesBack requires.
        return f.RecalcOnClose;
    case BatchSwitch::BatchNoWriteBack:
        return f.NoStore;
    case BatchSwitch::BatchDrawingRun:
        return f.Print;
    case BatchSwitch::BatchHeadless:
        // This switch and BatchToBuffer live in calcMode, not in flags, so resetting flags alone
        // leaves both as they were.
        return b.calcMode.batch;
    case BatchSwitch::BatchToBuffer:
        return b.calcMode.buffer;
    case BatchSwitch::BatchAskDiscounts:
        return f.AskPrices;
    case BatchSwitch::BatchAskGlazing:
        return f.AskGlazing;
    case BatchSwitch::BatchAskProfileSystem:
        return f.AskProfiles;
    case BatchSwitch::BatchAskLamination:
        return f.AskLamination;
    case BatchSwitch::BatchAskHardware:
        return f.AskHardware;
    case BatchSwitch::BatchApplyDiscounts:
        // Discounts are called Prices in the fields, and profiles further down are called
        // Articles. BatchApplyProfiles has no ask switch beside it, so the ask and apply groups
        // can't be paired by offset.
        return b.apply.Prices;
    case BatchSwitch::BatchApplyGlazing:
        return b.apply.Glazing;
    case BatchSwitch::BatchApplyProfileSystem:
        return b.apply.ProfileSystem;
    case BatchSwitch::BatchApplyProfiles:
        return b.apply.Articles;
    case BatchSwitch::BatchApplyLamination:
        return b.apply.Lamination;
    case BatchSwitch::BatchApplyHardware:
        return b.apply.Hardware;
    case BatchSwitch::ShowCalcWarnings:
        // This switch and FixedPriceEdit sit directly in BatchState, outside the flag groups.
        return b.ShowCalcWarnings;
    case BatchSwitch::FixedPriceEdit:
        return b.FixedPriceEdit;
    // The close hook's own bytes.
    case BatchSwitch::BatchRebuildTotals:
        return f.RebuildTotals;
    case BatchSwitch::BatchEditSizes:
        return f.EditSizes;
    case BatchSwitch::BatchChangeModel:
        return f.ChangeModel;
    case BatchSwitch::BatchWaybill:
        return f.Waybill;
    case BatchSwitch::BatchManufacture:
        return f.Manufacture;
    case BatchSwitch::BatchKeepCalculation:
        return f.KeepCalculation;
    case BatchSwitch::BatchSetReadyDate:
        return f.SetReadyDate;
    case BatchSwitch::BatchCollectMaterials:
        return f.CollectMaterials;
    case BatchSwitch::BatchReadOnlyRun:
        return f.ReadOnlyRun;
    case BatchSwitch::BatchPositionRangeLabel:
        return f.PositionRangeLabel;
    case BatchSwitch::BatchPositionIdLabel:
        return f.PositionIdLabel;
    case BatchSwitch::BatchPositionRecNoLabel:
        return f.PositionRecNoLabel;
    case BatchSwitch::KeepStoredModel:
        return f.KeepStoredModel;
    case BatchSwitch::ModelLoadFailed:
        return f.ModelLoadFailed;
    case BatchSwitch::EditorAbandoned:
        return f.EditorAbandoned;
    }
    return f.RecalcOnClose; // not reached: every name is mapped above
}

// The cast lets one mapping serve both reading and writing. It is sound only while BatchSwitchByte
// itself changes nothing, since the state may really be const; the value is copied out at once.
bool IsSet(const BatchState& state, BatchSwitch s) {
    return BatchSwitchByte(const_cast<BatchState&>(state), s);
}

void SetSwitch(BatchState& state, BatchSwitch s, bool on) {
    BatchSwitchByte(state, s) = on;
}

// Gives every listed switch the same value; those not listed keep theirs, and an empty list
// changes nothing.
void SetSwitches(BatchState& state, std::initializer_list<BatchSwitch> switches, bool on) {
    for (BatchSwitch s : switches)
        SetSwitch(state, s, on);
}

void ClearRunSwitches(BatchState& state) {
    // The count is derived from ShowCalcWarnings being the last enumerator; one declared after it
    // would be left out of this loop.
    for (int i = 0; i < kBatchSwitchCount; ++i) {
        const auto s = static_cast<BatchSwitch>(i);
        // LifeOf reports the ask switches as Load, so they need their own range test, which again
        // depends on the enum's order. Other per-load switches such as BatchHeadless, and
        // FixedPriceEdit and ShowCalcWarnings, keep their values.
        if (LifeOf(s) == BatchSwitchLife::Run ||
            (s >= BatchSwitch::BatchAskDiscounts && s <= BatchSwitch::BatchAskHardware))
            SetSwitch(state, s, false);
    }
}

// One required flag and six that each veto: an order construction opened with Waybill set gives
// false. NoChanges has no switch name, so it can only be tested on the field. Print and
// Manufacture do not prevent writing back by themselves.
bool WritesBack(const BatchState& state) {
    const BatchFlags& f = state.flags;
    return f.RecalcOnClose && !f.NoStore && !f.NoChanges && !f.ReadOnlyRun && !f.Waybill &&
           !f.CollectMaterials && !state.calcMode.buffer;
}

} // namespace catalogue
