// The image control on the offscreen platform (the widget application comes from the finder tests'
// main): the mouse events it hands on, the keys that press it, how it draws its picture.
#include "discovery/ImageWidget.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// One mouse callback as recorded by the fixture: Down is true for a press and false for a release;
// the defaulted equality lets whole vectors of calls be compared with EXPECT_EQ.
struct TCall {
    bool Down;
    Qt::MouseButton Button;
    QPoint Position;
    bool operator==(const TCall &) const = default;
};

class ImageWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A 20 x 10 image, so its rect() centre is (9, 4) and a 40 x 10 picture is twice its
        // width.
        FImage.setGeometry(0, 0, 20, 10);
        // Both callbacks check that the image they are handed is the fixture's own, then append in
        // arrival order.
        FImage.OnMouseDown = [this](TImage &image, Qt::MouseButton button, QPoint position) {
            EXPECT_EQ(&image, &FImage);
            FCalls.push_back({true, button, position});
        };
        FImage.OnMouseUp = [this](TImage &image, Qt::MouseButton button, QPoint position) {
            EXPECT_EQ(&image, &FImage);
            FCalls.push_back({false, button, position});
        };
    }

    // Sends only a key press, with no release, so any press seen must come from the press event
    // alone.
    void Key(int key, bool autoRepeat = false) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(&FImage, &press);
    }

    // The image as drawn on a black parent.
    QImage Shot() {
        // The parent lives only for this shot; with auto-filled black, any pixel the image leaves
        // undrawn reads black.
        QWidget parent;
        parent.setGeometry(0, 0, FImage.width(), FImage.height());
        QPalette black = parent.palette();
        black.setColor(QPalette::Window, Qt::black);
        parent.setPalette(black);
        parent.setAutoFillBackground(true);
        FImage.setParent(&parent);
        const QImage shot = parent.grab().toImage();
        // Detached before the parent goes out of scope, since a QWidget deletes its children and
        // FImage is a member.
        FImage.setParent(nullptr);
        return shot;
    }

    TImage FImage{nullptr};
    std::vector<TCall> FCalls;
};

// Green left half, blue right half.
QImage TwoHalves(int w, int h) {
    QImage picture(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixel(x, y, x < w / 2 ? qRgb(0, 255, 0) : qRgb(0, 0, 255));
    return picture;
}

TEST_F(ImageWidgetTest, EveryMouseButtonIsHandedOnWithItsPosition) {
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        // Cleared for each button so every loop checks exactly one press and one release.
        FCalls.clear();
        QTest::mousePress(&FImage, button, Qt::NoModifier, QPoint(3, 4));
        // The release lies outside the 20 x 10 image and is still handed on with its own position.
        QTest::mouseRelease(&FImage, button, Qt::NoModifier, QPoint(25, -2));
        EXPECT_EQ(FCalls, (std::vector<TCall>{{true, button, {3, 4}}, {false, button, {25, -2}}}));
    }
}

TEST_F(ImageWidgetTest, EnterAndSpacePressAFocusableImageAtItsCentre) {
    const struct {
        Qt::FocusPolicy Policy;
        int Key;
        bool AutoRepeat;
        // Only a focusable image presses on a fresh Space, Return or Enter; an auto-repeated
        // Space, another key, or NoFocus gives no calls at all.
        bool Presses;
    } cases[] = {
        {Qt::StrongFocus, Qt::Key_Space, false, true}, {Qt::StrongFocus, Qt::Key_Return, false, true},
        {Qt::StrongFocus, Qt::Key_Enter, false, true}, {Qt::StrongFocus, Qt::Key_Space, true, false},
        {Qt::StrongFocus, Qt::Key_A, false, false},    {Qt::NoFocus, Qt::Key_Space, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "key " << c.Key << " policy " << c.Policy << " repeat " << c.AutoRepeat);
        FCalls.clear();
        FImage.setFocusPolicy(c.Policy);
        Key(c.Key, c.AutoRepeat);
        // With the 20 x 10 geometry this is (9, 4), and both the down and the up are a left button
        // there.
        const QPoint centre = FImage.rect().center();
        const std::vector<TCall> press{{true, Qt::LeftButton, centre}, {false, Qt::LeftButton, centre}};
        EXPECT_EQ(FCalls, c.Presses ? press : std::vector<TCall>());
    }
    EXPECT_TRUE(PressesImageButton(Qt::Key_Space));
    EXPECT_FALSE(PressesImageButton(Qt::Key_Escape));
}

TEST_F(ImageWidgetTest, ALargerPictureIsShrunkWhenProportionalElseCentredAndCut) {
    FImage.SetPicture(TwoHalves(40, 10));
    // Unscaled, the 40 x 10 picture's middle 20 columns fill the image: green left, blue right.
    FImage.Proportional = false;
    // Picture columns 10 to 29 fill the image, so image column 2 is picture column 12 (green) and
    // image column 17 is picture column 27 (blue).
    QImage shot = Shot();
    EXPECT_EQ(QColor(shot.pixel(2, 0)), QColor(0, 255, 0));
    EXPECT_EQ(QColor(shot.pixel(17, 9)), QColor(0, 0, 255));
    // Shrunk to 20 x 5 in the middle rows; the rows above and below show the parent.
    FImage.Proportional = true;
    // Halved to 20 x 5 and centred, the picture covers rows 2 to 6; rows 0 and 9 show the parent.
    shot = Shot();
    EXPECT_EQ(QColor(shot.pixel(2, 0)), QColor(Qt::black));
    EXPECT_EQ(QColor(shot.pixel(2, 4)), QColor(0, 255, 0));
    EXPECT_EQ(QColor(shot.pixel(17, 4)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(shot.pixel(17, 9)), QColor(Qt::black));

    FImage.ClearPicture();
    EXPECT_TRUE(FImage.Picture().isNull());
    // With no picture, the parent's black shows through where green was.
    EXPECT_EQ(QColor(Shot().pixel(2, 4)), QColor(Qt::black));
}

TEST_F(ImageWidgetTest, ADisabledImageIsDimmedUnlessItsPictureIsItsDisabledLook) {
    FImage.SetPicture(TwoHalves(20, 10));
    FImage.setEnabled(false);
    FImage.DimmedWhenDisabled = true;
    const QColor dimmed(Shot().pixel(2, 4));
    EXPECT_NE(dimmed, QColor(0, 255, 0));
    // Dimmed still keeps some green, so the picture is altered rather than blanked.
    EXPECT_GT(dimmed.green(), 0);
    FImage.DimmedWhenDisabled = false;
    // With DimmedWhenDisabled off, the disabled image draws its picture unchanged.
    EXPECT_EQ(QColor(Shot().pixel(2, 4)), QColor(0, 255, 0));
}

TEST_F(ImageWidgetTest, TheHintIsTheTooltip) {
    FImage.SetHint("PromoScreen3");
    EXPECT_EQ(FImage.Hint(), "PromoScreen3");
    // Setting the hint also sets the Qt tooltip to the same text.
    EXPECT_EQ(FImage.toolTip(), "PromoScreen3");
}

} // namespace
