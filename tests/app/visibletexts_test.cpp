// The captions the program writes itself. Without this test a button or menu item written as
// "Cancel" or "Save" would ship untranslated: Qt's translations only cover Qt's own texts.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// A text given to something the user reads as a caption: buttons, actions, menus, labels, titles,
// tabs, form rows, tool tips and message boxes.
const QRegularExpression kCaption(QStringLiteral(
    R"re((?:QPushButton|QToolButton|QCheckBox|QRadioButton|QAction|QGroupBox|QMenu|QLabel|addButton|)re"
    R"re(addAction|addMenu|addTab|addRow|setText|setTitle|setWindowTitle|setToolTip|setTabText|)re"
    R"re(setPlaceholderText|setButtonText|setCancelButtonText|setLabelText|information|warning|)re"
    R"re(critical|question)\s*\((?:[^"()]*,\s*)?(?:QStringLiteral|QString::fromUtf8|QString::fromLatin1|tr|u)?)re"
    R"re(\(?\s*"([^"]*)")re"));

const QStringList kEnglishButtons{
    "Cancel", "Yes", "No", "Close", "Apply", "Open", "Save", "Save As", "Help", "Abort", "Retry", "Ignore",
    "Discard", "Reset", "Browse", "Back", "Next", "Finish", "Delete", "Add", "Edit", "Print", "Exit",
    "Quit", "Yes to All", "No to All", "Save All", "Restore Defaults", "Don't Save", "Find", "Refresh"};

// Each line of `text` that gives a caption an English button word, with its file and line number.
QStringList englishCaptions(const QString& text, const QString& file) {
    QStringList found;
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        auto it = kCaption.globalMatch(lines[i]);
        while (it.hasNext()) {
            QString caption = it.next().captured(1);
            caption.remove(u'&');
            if (kEnglishButtons.contains(caption.trimmed(), Qt::CaseInsensitive))
                found << QStringLiteral("%1:%2: %3").arg(file).arg(i + 1).arg(lines[i].trimmed());
        }
    }
    return found;
}

TEST(VisibleTexts, TheRecognizerFindsEnglishCaptionsAndLetsRussianOnesPass) {
    struct Case {
        const char* line;
        bool english;
    } cases[] = {
        {R"x(auto* b = new QPushButton(QStringLiteral("Cancel"), this);)x", true},
        {R"x(box->addButton(QStringLiteral("&Save"), QDialogButtonBox::AcceptRole);)x", true},
        {R"x(menu->addAction(QStringLiteral("Close"), this, [] {});)x", true},
        {R"x(b->setText(tr("yes"));)x", true},
        {R"x(QMessageBox::question(this, QStringLiteral("Title"), QStringLiteral("No"));)x", false},
        {R"x(auto* b = new QPushButton(QStringLiteral("Отмена"), this);)x", false},
        {R"x(auto* b = new QPushButton(QStringLiteral("OK"), this);)x", false},
        {R"x(if (m == u"Cancel") // a script's method name)x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(!englishCaptions(QString::fromUtf8(c.line), QStringLiteral("x.cpp")).isEmpty(), c.english);
    }
}

TEST(VisibleTexts, NoButtonOrMenuOfTheProgramIsWrittenInEnglish) {
    const QString src = QStringLiteral(RAMOSET_SOURCE_DIR "/src");
    ASSERT_TRUE(QDir(src).exists());
    QStringList found;
    int files = 0;
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        found << englishCaptions(QString::fromUtf8(f.readAll()), QDir(src).relativeFilePath(path));
        ++files;
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

// Before, the editor offered "Отменить последнее дейтсвие", the panel "внутрення/наружная сторона",
// the browser "Експорт MCDU" and "Фурнитура  в Excel", and the panel warned that the calculation
// "производиться без фурнитуры": misspellings the user reads every day.
TEST(VisibleTexts, NoCaptionCarriesAKnownMisspelling) {
    const QStringList misspelt{"дейтсвие", "внутрення/", "внутрення ", "производиться без", "Експорт",
                               "Фурнитура  в"};
    const QString src = QStringLiteral(RAMOSET_SOURCE_DIR "/src");
    QStringList found;
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        for (const QString& word : misspelt)
            if (text.contains(word))
                found << QDir(src).relativeFilePath(path) + QStringLiteral(": ") + word;
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

} // namespace
