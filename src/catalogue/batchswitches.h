#pragma once
// The batch switches under the names the order browser's actions use, mapped once onto the
// loader's own bytes (BatchFlags, BatchApply, CalcModeFlags and the switches of BatchState).
// Actions set switches through this mapping, so that each name has exactly one byte behind it.

#include "catalogue/constructionreload.h"

#include <array>

namespace catalogue {

enum class BatchSwitch {
    // per load: cleared after every construction
    EditingOrderConstruction, // the construction belongs to the current order and is written back
    BatchHeadless,            // nothing is shown; the construction is recalculated and closed at once
    BatchNoWriteBack,
    BatchRebuildTotals,
    BatchEditSizes,
    BatchChangeModel,
    BatchToBuffer,
    BatchWaybill,
    BatchManufacture,
    BatchDrawingRun,
    BatchKeepCalculation,
    BatchSetReadyDate,
    BatchCollectMaterials,
    BatchReadOnlyRun,
    BatchPositionRangeLabel,
    BatchPositionIdLabel,
    BatchPositionRecNoLabel,
    KeepStoredModel,
    ModelLoadFailed,
    EditorAbandoned,
    BatchAskDiscounts, // the ask switches hold for the first construction of a run only
    BatchAskGlazing,
    BatchAskProfileSystem,
    BatchAskLamination,
    BatchAskHardware,
    // per run: held by the action until it ends
    BatchApplyDiscounts,
    BatchApplyGlazing,
    BatchApplyProfileSystem,
    BatchApplyProfiles,
    BatchApplyLamination,
    BatchApplyHardware,
    // kept until cleared by the one who set it
    FixedPriceEdit,
    ShowCalcWarnings, // on by default; set again after every load
};

inline constexpr int kBatchSwitchCount = static_cast<int>(BatchSwitch::ShowCalcWarnings) + 1;

enum class BatchSwitchLife {
    Load,        // cleared after every construction
    Run,         // held for the action's run
    UntilCleared // FixedPriceEdit; ShowCalcWarnings goes back on after every load
};

const char* BatchSwitchName(BatchSwitch s);
BatchSwitchLife LifeOf(BatchSwitch s);

// The byte behind the name.
bool& BatchSwitchByte(BatchState& state, BatchSwitch s);
bool IsSet(const BatchState& state, BatchSwitch s);
void SetSwitch(BatchState& state, BatchSwitch s, bool on = true);
void SetSwitches(BatchState& state, std::initializer_list<BatchSwitch> switches, bool on = true);
// A run's end (also after a failure): its apply switches and any ask switch still set are cleared.
void ClearRunSwitches(BatchState& state);

// Whether the closing panel writes the construction back into its order: only for an order
// construction, and not in the runs that only read constructions.
bool WritesBack(const BatchState& state);

} // namespace catalogue
