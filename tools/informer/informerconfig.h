#pragma once
// The informer's configuration: one INI section per database set number.
//   [2]
//   folder=/srv/ramoset/db/
//   user=WEB
//   password=...
//   closed=0

#include <QString>
#include <map>
#include <optional>

namespace informer {

struct DatabaseSet {
    QString folder;
    QString user;
    QString password;
    QString closed = QStringLiteral("0");
};

class InformerConfig {
public:
    // nullopt and a message in error when the file cannot be read or a line makes no sense.
    static std::optional<InformerConfig> load(const QString& path, QString* error);
    static std::optional<InformerConfig> parse(const QString& content, QString* error);

    const DatabaseSet* find(int setNo) const;
    std::size_t size() const { return sets_.size(); }

private:
    std::map<int, DatabaseSet> sets_;
};

} // namespace informer
