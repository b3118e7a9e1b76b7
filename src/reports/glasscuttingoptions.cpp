#include "reports/glasscuttingoptions.h"

#include "platform/settings/registry.h"
#include "platform/text/text.h"

#include <algorithm>

namespace reports {

namespace {

const QString kCells = QStringLiteral("Cells");
const QString kUngroupPos = QStringLiteral("UngroupPos");

std::optional<long long> readNumber(const settings::Registry& registry, const QString& name) {
    const std::optional<QString> v = registry.readString(GlassCuttingOptions::kRegistryKey, name);
    if (!v)
        return std::nullopt;
    return text::parseInteger(*v);
}

} // namespace

QString GlassCuttingOptions::selectedGlassType() const {
    return selectedType_ >= 0 && selectedType_ < glassTypes.size() ? glassTypes[selectedType_] : QString();
}

void GlassCuttingOptions::setSelectedType(int index) {
    selectedType_ = index >= 0 && index < glassTypes.size() ? index : -1;
}

void GlassCuttingOptions::setCells(int value) {
    cells_ = std::clamp(value, 0, kMaxCells);
}
void GlassCuttingOptions::setStartTrolley(int value) {
    startTrolley_ = std::clamp(value, 1, kMaxStart);
}
void GlassCuttingOptions::setStartCell(int value) {
    startCell_ = std::clamp(value, 1, kMaxStart);
}

void GlassCuttingOptions::FormCreate(const settings::Registry& registry) {
    if (!registry.keyExists(kRegistryKey))
        return;
    if (const auto cells = readNumber(registry, kCells))
        setCells(int(std::clamp<long long>(*cells, 0, kMaxCells)));
    if (const auto ungroup = readNumber(registry, kUngroupPos))
        ungroup_ = *ungroup != 0;
}

void GlassCuttingOptions::FormShow() {
    setSelectedType(glassTypes.isEmpty() ? -1 : 0);
}

bool GlassCuttingOptions::FormDestroy(settings::Registry& registry) const {
    registry.writeString(kRegistryKey, kCells, QString::number(cells_));
    registry.writeString(kRegistryKey, kUngroupPos, ungroup_ ? QStringLiteral("1") : QStringLiteral("0"));
    return registry.flush();
}

} // namespace reports
