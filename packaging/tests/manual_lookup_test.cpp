// Where the console's Help menu finds the user manual: beside the program in
// a build, in PREFIX/share/doc/velmora-viewer in an installation.

#include "app/qt_console_view.h"

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

class ManualLookup : public ::testing::Test {
protected:
    ManualLookup() : root_(fs::temp_directory_path() / ("velmora-manual-" + std::to_string(std::random_device{}())))
    {
        fs::create_directories(bin());
        fs::create_directories(documentation());
    }
    ~ManualLookup() override
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path bin() const { return root_ / "usr/bin"; }
    fs::path documentation() const { return root_ / "usr/share/doc/velmora-viewer"; }

    static void place(const fs::path& file) { std::ofstream(file) << "<html></html>\n"; }

    static QUrl resolve(const QString& address, const fs::path& programFolder)
    {
        return app::QtConsoleView::resolveAddress(address, QString::fromStdString(programFolder.string()));
    }

    static QUrl file(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

private:
    fs::path root_;
};

TEST_F(ManualLookup, FindsTheManualBesideTheProgramOrInTheInstalledDocumentation)
{
    const struct {
        const char* name;
        bool besideProgram;
        bool inDocumentation;
        bool expectBesideProgram;
    } cases[] = {
        {"a build: beside the program only", true, false, true},
        {"an installation: in the documentation only", false, true, false},
        {"both: the program's own first", true, true, true},
        {"neither: beside the program, as it always was", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(bin() / "user-manual.html");
        fs::remove(documentation() / "user-manual.html");
        if (c.besideProgram)
            place(bin() / "user-manual.html");
        if (c.inDocumentation)
            place(documentation() / "user-manual.html");
        const fs::path expected = (c.expectBesideProgram ? bin() : documentation()) / "user-manual.html";
        EXPECT_EQ(resolve(QStringLiteral("user-manual.html"), bin()), file(expected));
    }
}

TEST_F(ManualLookup, KeepsTheSectionOfTheInstalledManual)
{
    place(documentation() / "user-manual.html");
    const QUrl update = resolve(QStringLiteral("user-manual.html#updating"), bin());
    EXPECT_EQ(update.toLocalFile().toStdString(), (documentation() / "user-manual.html").string());
    EXPECT_EQ(update.fragment(), QStringLiteral("updating"));
}

TEST_F(ManualLookup, WebAndAbsoluteAddressesAreNotLookedFor)
{
    place(documentation() / "user-manual.html");
    EXPECT_EQ(resolve(QStringLiteral("https://example.org/user-manual.html"), bin()),
              QUrl(QStringLiteral("https://example.org/user-manual.html")));
    const fs::path elsewhere = documentation().parent_path() / "user-manual.html";
    EXPECT_EQ(resolve(QString::fromStdString(elsewhere.string()), bin()), file(elsewhere));
}

}  // namespace
}  // namespace velmora
