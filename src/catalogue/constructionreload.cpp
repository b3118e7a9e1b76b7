/*
 * Reads a stored construction into windows made for that one load, recalculates it and hands it to
 * the panel to be stored back if wanted. The entry points differ in where the bytes come from and
 * whether legacy files pass; all go through readInto, MakeRecalc and finish in that order. They
 * share BatchState: a bulk action sets its switches before each load, the load reads them, and a
 * guard clears them at the end. Remembered answers stay there, so a choice made for one
 * construction can be applied to the next.
 */
#include "catalogue/constructionreload.h"

#include "catalogue/batchswitches.h"
#include "constructionfile/streamcompression.h"
#include "geometry/constructionsummary.h"
#include "geometry/geometrykernel.h"
#include "platform/dataset/dataset.h"
#include "platform/text/text.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace catalogue {

using Action = ConstructionPanelHost::Action;

// Prices, choices, article texts and the other apply switches are left alone, because the next
// construction of the run needs them. Flags and calcMode must be set again before each load.
// Calling this twice changes nothing more, which the nested guards of loadFile and load rely on.
void BatchState::clearAfterLoad() {
    flags = {};
    apply.Resize = false;
    calcMode = {};
    ShowCalcWarnings = true;
    BatchPositionText.reset();
    ChosenModelId = 0;
}

namespace {

// Clears the per-load switches however the load ends.
class LoadGuard {
public:
    explicit LoadGuard(BatchState& batch) : batch_(batch) {}
    // A guard has to be declared before the windows. Locals are destroyed in reverse order, so the
    // windows close while the flags can still be read, and only then are they cleared, also when
    // an exception unwinds the load.
    ~LoadGuard() { batch_.clearAfterLoad(); }
    LoadGuard(const LoadGuard&) = delete;
    LoadGuard& operator=(const LoadGuard&) = delete;

private:
    BatchState& batch_;
};

// The discounts fill the front of spins and the two percentages sit at 6 and 7, so kGroupCount
// must not exceed 6. setPrices reads the same positions; change the order in both or values land
// in the wrong field.
BatchPrices pricesOf(const panel::PanelChoices& c) {
    BatchPrices p;
    for (int i = 0; i < panel::kGroupCount; ++i)
        p.spins[static_cast<std::size_t>(i)] = c.discounts[static_cast<std::size_t>(i)];
    p.spins[6] = c.mountingPercent;
    p.spins[7] = c.dismountingPercent;
    const QString* texts[] = {&c.mountingPerSquareMetre, &c.dismountingPerSquareMetre, &c.mountingPerMetre,
                              &c.dismountingPerMetre};
    for (std::size_t i = 0; i < 4; ++i) {
        // A rate typed with spaces or the other separator still counts; junk counts as nothing.
        QString t = texts[i]->trimmed();
        // A rate typed as "1 250,5" reaches the parser as "1250.5".
        t.remove(u' ');
        t.replace(u',', u'.');
        p.rates[i] = text::parseNumber(t).value_or(0);
    }
    p.checks = {c.mountingAndDismounting, c.mounting, c.dismounting, c.costByLastReceipts};
    return p;
}

// Rates go back as text with a point and two decimals: 1250.5 becomes "1250.50", and 1.234 is cut
// to "1.23".
void setPrices(panel::PanelChoices& c, const BatchPrices& p) {
    for (int i = 0; i < panel::kGroupCount; ++i)
        c.discounts[static_cast<std::size_t>(i)] = p.spins[static_cast<std::size_t>(i)];
    c.mountingPercent = p.spins[6];
    c.dismountingPercent = p.spins[7];
    QString* texts[] = {&c.mountingPerSquareMetre, &c.dismountingPerSquareMetre, &c.mountingPerMetre,
                        &c.dismountingPerMetre};
    for (std::size_t i = 0; i < 4; ++i)
        *texts[i] = QString::number(p.rates[i], 'f', 2);
    c.mountingAndDismounting = p.checks[0];
    c.mounting = p.checks[1];
    c.dismounting = p.checks[2];
    c.costByLastReceipts = p.checks[3];
}

} // namespace

QByteArray ReadConstructionFileBytes(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EConstructionFile(EConstructionFile::Kind::Damaged,
                                QStringLiteral("Не удалось открыть файл ") + fileName);
    // The size is tested before reading, so that an oversized file is never pulled into memory. A
    // file of exactly the limit still passes.
    if (file.size() > kMaxConstructionFileSize)
        throw EConstructionFile(EConstructionFile::Kind::Damaged,
                                QStringLiteral("Файл слишком велик: ") + fileName);
    return file.readAll();
}

// Fills the windows from the bytes, then lays the values of the run over what was stored; the
// overlay must follow the read, which would otherwise overwrite it. Compression errors are turned
// into EConstructionFile, so callers meet one type for damaged data on both paths.
ConstructionFileHeader ConstructionReloader::loadInto(const QByteArray& stored, ReloadWindows& windows,
                                                      bool legacyAllowed) {
    ConstructionFileHeader header;
    // Here the bytes are inflated first, because the format mark can only be checked on plain
    // data. The check comes before the model is touched.
    if (!legacyAllowed) {
        QByteArray plain;
        try {
            plain = InflateOrPlain(stored);
        } catch (const ECompressionError& e) {
            throw EConstructionFile(EConstructionFile::Kind::Damaged, QString::fromUtf8(e.what()));
        }
        if (!HasConstructionFileMagic(plain))
            throw EConstructionFile(EConstructionFile::Kind::WrongFormat,
                                    QString::fromUtf8(kWrongFileFormatMessage));
        header = LoadModelFromBytes(plain, windows.model(), windows.choices(), windows.side());
    } else {
        try {
            header = LoadModelFromBytes(stored, windows.model(), windows.choices(), windows.side());
        } catch (const ECompressionError& e) {
            throw EConstructionFile(EConstructionFile::Kind::Damaged, QString::fromUtf8(e.what()));
        }
    }
    panel::PanelChoices& c = windows.choices();
    // The quantity is kept within 1 to 10000, so a batch value of 0 gives 1.
    if (batch_.flags.SetQuantity)
        c.quantity = std::clamp(batch_.BatchQuantity, 1, 10000);
    if (batch_.flags.Print && orderReadinessDate)
        c.readinessDate = *orderReadinessDate;
    // Coming after the print date, the date of the run wins when both switches are set.
    if (batch_.flags.SetReadyDate && batch_.BatchReadyDate)
        c.readinessDate = *batch_.BatchReadyDate;
    // An unset optional keeps the stored position, while a set but empty text clears it.
    if (batch_.BatchPositionText)
        c.position = *batch_.BatchPositionText;
    if (!batch_.calcMode.batch)
        for (const QString& w : header.warnings)
            windows.warn(w);
    return header;
}

ConstructionFileHeader ConstructionReloader::readInto(const QByteArray& stored, ReloadWindows& windows,
                                                      bool legacyAllowed) {
    try {
        return loadInto(stored, windows, legacyAllowed);
    } catch (...) {
        // The windows are freed with a half-read construction: their close hooks must not count
        // it, nor store it back into its order.
        batch_.flags.ModelLoadFailed = true;
        throw;
    }
}

// Must run while the flags are still set and after MakeRecalc, which may have marked the editor as
// abandoned. A load that throws never gets here, so release is not called for it.
void ConstructionReloader::finish(ReloadWindows& windows) {
    if (ConstructionPanelHost* p = windows.panel())
        p->release(batch_.flags.RecalcOnClose, WritesBack(batch_));
}

ConstructionFileHeader ConstructionReloader::load(const QByteArray& stored,
                                                  const ReloadWindowsFactory& makeWindows) {
    LoadGuard guard(batch_);
    std::unique_ptr<ReloadWindows> windows = makeWindows();
    const ConstructionFileHeader header = readInto(stored, *windows, true);
    MakeRecalc(*windows);
    finish(*windows);
    return header;
}

ConstructionFileHeader
ConstructionReloader::LoadConstructionFrombase(dataset::DataSet& constructions, bool refresh,
                                               const ReloadWindowsFactory& makeWindows) {
    // load has its own guard, but the refresh or the empty check can throw before load is entered,
    // and the switches must be cleared then too.
    LoadGuard guard(batch_);
    if (refresh)
        constructions.refresh();
    const QByteArray stored =
        constructions.isEmpty() ? QByteArray() : constructions.value(QStringLiteral("MODEL")).toByteArray();
    if (stored.isEmpty())
        throw EConstructionFile(EConstructionFile::Kind::Damaged, QString::fromUtf8(kEmptyModelMessage));
    return load(stored, makeWindows);
}

ConstructionFileHeader ConstructionReloader::loadFile(const QString& fileName,
                                                      const ReloadWindowsFactory& makeWindows) {
    LoadGuard guard(batch_);
    const QByteArray bytes = ReadConstructionFileBytes(fileName);
    return load(bytes, makeWindows);
}

ConstructionFileHeader ConstructionReloader::openUserFile(const QString& fileName,
                                                          const ReloadWindowsFactory& makeWindows) {
    // Does not go through load, which accepts legacy files. The file is read before the windows
    // are made, so an unreadable one opens none.
    LoadGuard guard(batch_);
    const QByteArray bytes = ReadConstructionFileBytes(fileName);
    std::unique_ptr<ReloadWindows> windows = makeWindows();
    const ConstructionFileHeader header = readInto(bytes, *windows, false);
    MakeRecalc(*windows);
    finish(*windows);
    return header;
}

void ConstructionReloader::rememberPrices(const panel::PanelChoices& c) {
    batch_.prices = pricesOf(c);
}

// The order matters: resize first, so that the summary shows the new size; then ask for choices,
// apply remembered ones, and finally show the editor or run the print results. Every step copes
// with a missing panel, either by skipping the panel's part or by a simpler test of the value.
void ConstructionReloader::MakeRecalc(ReloadWindows& windows) {
    geometry::ModelGeometry& m = windows.model();
    panel::PanelChoices& c = windows.choices();
    ConstructionSideValues& side = windows.side();
    ConstructionPanelHost* panel = windows.panel();
    const auto run = [panel](Action a) {
        if (panel)
            panel->run(a);
    };

    // The scale is millimetres per model unit, chosen so that the longer side spans 160 units. For
    // 1600 by 1200 it is max(10, 7.5) = 10, giving 160 by 120 units. The old size is divided by
    // the old scale, so that scale is saved first and rectangle (height at 0, width at 1) is
    // updated only after both resizes.
    if (batch_.apply.Resize && batch_.BatchNewWidth > 0 && batch_.BatchNewHeight > 0 && m.ModelScale > 0) {
        const double oldScale = m.ModelScale;
        const double newScale = std::max(batch_.BatchNewWidth / 160.0, batch_.BatchNewHeight / 160.0);
        m.ModelScale = newScale;
        geometry::ResizeX(m, side.sizes.rectangle[1] / oldScale, batch_.BatchNewWidth / newScale);
        geometry::ResizeY(m, side.sizes.rectangle[0] / oldScale, batch_.BatchNewHeight / newScale);
        side.sizes.rectangle[0] = batch_.BatchNewHeight;
        side.sizes.rectangle[1] = batch_.BatchNewWidth;
        m.ShprossCount = 0;
        if (panel) {
            panel->setSilentRefit(true);
            panel->run(Action::Raspr);
            panel->run(Action::PricPr);
            panel->setSilentRefit(false);
        }
    }

    const geometry::SizesFormValues form = SizesFormValuesOf(side.sizes);
    const geometry::ConstructionSummary summary = geometry::RefreshModelParams(m, m.ModelType, form);
    windows.setDescription(summary.Description);
    run(Action::TabSheet8Show);

    // Taken before the price dialog or remembered prices can replace the discounts that came with
    // the construction.
    batch_.StoredGroupDiscounts = c.discounts;

    const bool batch = batch_.calcMode.batch;
    BatchFlags& f = batch_.flags;
    // Answers for the run are collected here. They go into batch_.choices, batch_.prices and the
    // article texts, which outlive this load.
    if (batch) {
        if (f.AskPrices) {
            if (!panel || panel->askPrices())
                rememberPrices(c);
            else
                // Cancelled: nothing is stored back and the run ends here, so that no construction
                // takes prices the user never chose.
                f.EditorAbandoned = true;
        }
        if (f.AskGlazing) {
            windows.processEvents();
            windows.showEditor();
            batch_.choices.glazingText = c.glazingText;
            batch_.choices.glazingVariantText = c.glazingVariantText;
            rememberPrices(c);
        }
        if (f.AskProfiles) {
            windows.showEditor();
            batch_.choices.profileSystemId = c.profileSystemId;
            batch_.choices.sealColourText = c.sealColourText;
            rememberPrices(c);
            // Old texts are wiped first, since an empty slot later means that the row keeps its
            // own article. If two rows share a PARENTTIP, the last one is remembered.
            batch_.BatchArticleTexts.fill(QString());
            for (const panel::FictitiousArticleRow& a : c.articles)
                if (a.PARENTTIP >= 0 && a.PARENTTIP < kBatchArticleCount)
                    batch_.BatchArticleTexts[static_cast<std::size_t>(a.PARENTTIP)] = a.NART;
        }
        if (f.AskLamination) {
            windows.showEditor();
            batch_.choices.laminationColourIndex = c.laminationColourIndex;
            batch_.choices.laminationSideIndex = c.laminationSideIndex;
        }
        if (f.AskHardware) {
            windows.showEditor();
            batch_.choices.hardwareId = c.hardwareId;
        }
    }

    // A choice asked for in this very load is skipped below, because the construction already
    // holds it. A remembered value the panel does not know leaves the stored one in place; without
    // a panel, a non-empty text or positive key is enough.
    if (batch && !f.NoChanges && !batch_.calcMode.buffer) {
        const BatchApply& a = batch_.apply;
        const BatchChoices& r = batch_.choices;
        if (a.Prices && !f.AskPrices) {
            setPrices(c, batch_.prices);
            if (panel)
                panel->takeChoicePrices();
        }
        if (a.Glazing && !f.AskGlazing) {
            if (panel ? panel->hasGlazing(r.glazingText) : !r.glazingText.isEmpty())
                c.glazingText = r.glazingText;
            run(Action::FilterP);
        }
        if (a.ProfileSystem && !f.AskProfiles) {
            if (panel ? panel->hasProfileSystem(r.profileSystemId) : r.profileSystemId > 0)
                c.profileSystemId = r.profileSystemId;
            if (panel ? panel->hasSealColour(r.sealColourText) : !r.sealColourText.isEmpty())
                c.sealColourText = r.sealColourText;
        }
        // Needs the panel, which alone can turn a text into an article key. Key and text are
        // replaced together, so a row never names one article and points to another.
        if (a.Articles && !f.AskProfiles && panel) {
            for (panel::FictitiousArticleRow& row : c.articles) {
                if (row.PARENTTIP < 0 || row.PARENTTIP >= kBatchArticleCount)
                    continue;
                const QString& text = batch_.BatchArticleTexts[static_cast<std::size_t>(row.PARENTTIP)];
                if (text.isEmpty())
                    continue;
                if (const auto id = panel->findArticle(text)) {
                    row.ARTICULID = *id;
                    row.NART = text;
                }
            }
        }
        if (a.Lamination && !f.AskLamination) {
            c.laminationColourIndex = r.laminationColourIndex;
            c.laminationSideIndex = r.laminationSideIndex;
            run(Action::ComboBox2Change);
        }
        if (a.Hardware && !f.AskHardware) {
            if (panel ? panel->hasHardware(r.hardwareId) : r.hardwareId > 0)
                c.hardwareId = r.hardwareId;
        }
    }

    windows.processEvents();

    // Outside a batch the user always gets the editor. In a batch nothing is opened at this point,
    // and only printing has work left.
    if (!batch) {
        // A rebuild the user cancelled leaves no construction to store back.
        if (f.EditSizes) {
            if (!windows.showEditorAtSizes(batch_.ChosenModelId, f.ChangeModel))
                f.EditorAbandoned = true;
        } else
            windows.showEditor();
    } else if (f.Print && panel) {
        // The extra result run must not advance the production numbering.
        const int counter = panel->pieceCounter();
        panel->run(Action::ResulExecute);
        panel->setPieceCounter(counter);
    }
}

bool SaveConstructionFile(const QString& fileName, const geometry::ModelGeometry& model,
                          const panel::PanelChoices& choices, const ConstructionSideValues& side,
                          const ConstructionFileWriterInfo& info, const SaveFilePrompt& prompt) {
    // Without a question handler the answer counts as no, so an existing file is not overwritten
    // unasked.
    if (QFileInfo::exists(fileName) &&
        !(prompt.question && prompt.question(QStringLiteral("Перезаписать файл?"))))
        return false;
    // A failed write is reported through prompt.error, if set, and ends in false instead of an
    // exception, so the caller need not catch it.
    try {
        SaveModelToFile(fileName, model, choices, side, info);
    } catch (const std::exception& e) {
        if (prompt.error)
            prompt.error(QStringLiteral("Ошибка сохранения файла!\n\n") + QString::fromUtf8(e.what()));
        return false;
    }
    if (prompt.info)
        prompt.info(QStringLiteral("Модель сохранена."));
    return true;
}

} // namespace catalogue
