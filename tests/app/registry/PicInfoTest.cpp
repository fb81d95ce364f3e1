// The picture-info dialog: the options its creation chooses by the run mode, its layout, and the size
// picture of the attached pad's family (from padsim's pad). The slot rules it carries are tested in
// tests/core/PicSlotsTest.cpp.
#include "PadTestSupport.h"

#include "app/DlgPicInfo.h"
#include "platform/BitmapResources.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {

// The registry window over padsim's pad.
class PicInfoPadTest : public PadTestbedFixture {
protected:
    void SetUp() override {
        PadTestbedFixture::SetUp();
        SetProgramArguments({});
        FForm = std::make_unique<TFormPicInfo>();
    }
    void TearDown() override {
        FForm.reset();
        PadTestbedFixture::TearDown();
    }

    std::unique_ptr<TFormPicInfo> FForm;
};

} // namespace

TEST_F(PicInfoPadTest, FormCreateChoosesTheJobFlagByTheRunMode) {
    EXPECT_EQ(FForm->DoJobFlage(), FLAGE_UPLOAD);
    EXPECT_EQ(FForm->LastImageID(), 1u);
    EXPECT_EQ(FForm->VBrightness(), -1);
    EXPECT_FALSE(FForm->PBrightness());
    EXPECT_FALSE(FForm->NeedToReset());
    SetProgramArguments({"PromoScreen1=a.png"});
    TFormPicInfo batch;
    EXPECT_EQ(batch.DoJobFlage(), FLAGE_UNKNOWN);
    SetProgramArguments({});
}

namespace {

class PicInfoDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitHidGlobals();
        SetProgramArguments({});
    }
    void TearDown() override { FinalizeHidGlobals(); }
};

} // namespace

TEST_F(PicInfoDialogTest, LayoutIsAGreyFixedDialogWithTheSizePicture) {
    TFormPicInfo form;
    EXPECT_EQ(form.size(), QSize(248, 200));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(128, 128, 128));
    ASSERT_NE(form.img1, nullptr);
    EXPECT_EQ(form.img1->geometry(), QRect(26, 16, 195, 169));
}

TEST_F(PicInfoDialogTest, WithoutAPadTheSizePictureStaysAsItWas) {
    TFormPicInfo form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.img1->pixmap().isNull());
    form.close();
}

TEST_F(PicInfoDialogTest, AClickOnThePictureClosesTheDialog) {
    TFormPicInfo form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.img1, Qt::RightButton);
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(form.img1, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(form.isVisible());
}

// The size picture of the attached pad's family, through padsim.
TEST_F(PicInfoPadTest, ShowingTheDialogLoadsTheSizePictureOfThePadFamily) {
    const std::pair<TPadType, const char *> cases[] = {
        {ptLirraPad, "PROMO_SIZE_4X3"}, {ptWennaPad, "PROMO_SIZE_16X9"}, {ptZeltoPad, "PROMO_SIZE_16X9"}};
    for (const auto &[type, name] : cases) {
        SCOPED_TRACE(name);
        const QImage expected = LoadBitmapResource(name);
        ASSERT_FALSE(expected.isNull()) << "the executable carries no " << name;
        TPadOptions options;
        options.Type = type;
        Start(options);
        TFormPicInfo form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.img1->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
                  expected.convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(form.img1->geometry(), QRect(QPoint(26, 16), expected.size()));
        form.close();
    }
}

// The widgets need a QApplication that ends before the process does (Qt's input devices are freed
// with it).
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
