/*
 * Tests the About box through its public members. Each test starts the shared test application
 * first. Before each FormShow call, the tests set the AppVersion and AppVersionFlags globals that
 * FormShow reads.
 */
#include "TFormAbout.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>

#include "common/app_paths.h"
#include "common/ui/test_app.h"

namespace {

TEST(AboutBox, VersionLineAndTheGestureUndoneAtTheNextShow)
{
    TestApp();
    AppVersion = "1.2.3.4";
    AppVersionFlags = kVersionFlagDebug | kVersionFlagPreRelease;
    TFormAbout about;
    about.FormShow();
    // With both flags set, the version gets "v" in front and " (Beta)" then " (Debug)" after it.
    EXPECT_EQ(about.LblVersionNum->text(), QStringLiteral("v1.2.3.4 (Beta) (Debug)"));

    // A double click alone, or with only some of the keys, changes nothing.
    about.LblNameClick(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, false);
    // The first call has the keys but no double click; this one has a double click but lacks
    // Shift. Neither shows the second picture.
    about.LblNameClick(Qt::ControlModifier | Qt::AltModifier, true);
    EXPECT_FALSE(about.ImageTesla->isVisibleTo(&about));
    about.LblNameClick(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, true);
    EXPECT_TRUE(about.ImageTesla->isVisibleTo(&about));
    EXPECT_FALSE(about.ImageBack->isVisibleTo(&about));
    EXPECT_FALSE(about.LblVersionNum->isVisibleTo(&about));

    // A second FormShow must restore the front picture without closing the box in between.
    about.FormShow();
    EXPECT_FALSE(about.ImageTesla->isVisibleTo(&about));
    EXPECT_TRUE(about.ImageBack->isVisibleTo(&about));
    EXPECT_TRUE(about.LblCopyright->isVisibleTo(&about));
    AppVersionFlags = 0;
    about.FormShow();
    EXPECT_EQ(about.LblVersionNum->text(), QStringLiteral("v1.2.3.4"));
}

TEST(AboutBox, CentredOnTheMainWindowAndClosedByAClick)
{
    TestApp();
    QMainWindow main;
    main.setGeometry(200, 150, 600, 400);
    TFormAbout about(&main);
    about.show();
    const QRect g = main.frameGeometry();
    // Expects the box centred on the main window's frame, rounding down by integer division.
    EXPECT_EQ(about.x(), g.left() + (g.width() - TFormAbout::kWidth) / 2);
    EXPECT_EQ(about.y(), g.top() + (g.height() - TFormAbout::kHeight) / 2);
    EXPECT_TRUE(about.isVisible());
    // A click passes through the hidden OK button, so the dialog closes with Rejected.
    about.ImageClick();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Rejected);
}

TEST(AboutBox, PicturesAreDrawnAtTheBoxSize)
{
    TestApp();
    EXPECT_EQ(DrawAboutPicture().size(), QSize(TFormAbout::kWidth, TFormAbout::kHeight));
    EXPECT_EQ(DrawAboutSecondPicture().size(), QSize(TFormAbout::kWidth, TFormAbout::kHeight));
    EXPECT_NE(DrawAboutPicture().toImage(), DrawAboutSecondPicture().toImage());
}

}  // namespace
