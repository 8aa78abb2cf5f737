// The course window on a real competition folder: new course, renumbering,
// deleting, the point proposal through the button, limits and the close question.

#include "startlists/PXBahnBAhnen.h"

#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "platform/Database.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "startlists/CourseRules.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

class TTestBahnenForm : public TPXBahnBahnenForm
{
public:
    using TPXBahnBahnenForm::TPXBahnBahnenForm;
    using TPXBahnBahnenForm::BahnPostenDB;
    using TPXBahnBahnenForm::BahnTeilDB;
    using TPXBahnBahnenForm::ChildDB;
};

class BahnenFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTranslationTable();
        InstallDefaultLayouts();
        folder = m_dir.path();
        Database &d = Database::open(folder, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
        WKDaten().WKFolder = folder;
    }
    void TearDown() override
    {
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Database::release(folder);
        FreeWKDaten();
    }
    void open() { form = TChildFormAllg::Create<TTestBahnenForm>(nullptr, nullptr); }
    void add(const QString &table, const std::map<QString, QVariant> &values)
    {
        Table t(folder, table);
        t.open();
        t.append();
        for (const auto &[field, value] : values)
            t.setValue(field, value);
        t.post();
    }
    int count(const QString &table, const QString &field, int value)
    {
        Table t(folder, table);
        t.open();
        t.setFilter({{field, value}});
        t.refresh();
        return t.recordCount();
    }
    static bool guarded(const std::function<void()> &action)
    {
        try {
            action();
            return true;
        } catch (const SilentAbort &) {
            return false;
        }
    }

    TempHome home;
    ScriptedMessages messages;
    QTemporaryDir m_dir;
    QString folder;
    QPointer<TTestBahnenForm> form;
};

TEST_F(BahnenFormTest, ANewCourseGetsNumberOneOneDisciplineAndTheFinish)
{
    open();
    form->miInsertClick();
    ASSERT_EQ(form->ChildDB->state(), TableState::Insert);
    EXPECT_EQ(form->ChildDB->value("BahnNr").toInt(), 1);
    EXPECT_EQ(form->ChildDB->value("Bez").toString(), MLTranslate("Strecke_PX") + " 1");
    form->miPostClick();
    form->miCancelClick();   // the next new course that continuous entry opened
    EXPECT_EQ(count("Bahnen", "BahnNr", 1), 1);
    EXPECT_EQ(DisciplineNumbers(folder, 1), QList<int>{1});
    EXPECT_EQ(PointNumbers(folder, 1, 1), QList<int>{99});
    Table posten(folder, "BahnPosten");
    posten.open();
    EXPECT_EQ(posten.value("CodeNr").toInt(), 99);
    EXPECT_EQ(posten.value("Bez").toString(), MLTranslate("Ziel"));

    // The point button proposes 1 in front of the finish, then 2.
    form->ChildDB->first();
    form->btn_PostenNeuClick();
    ASSERT_EQ(form->BahnPostenDB->state(), TableState::Insert);
    EXPECT_EQ(form->BahnPostenDB->value("PNr").toInt(), 1);
    form->BahnPostenDB->setValue("CodeNr", 31);
    form->BahnPostenDB->post();
    form->btn_PostenNeuClick();
    EXPECT_EQ(form->BahnPostenDB->value("PNr").toInt(), 2);
    form->BahnPostenDB->cancel();
    EXPECT_EQ(form->ChildDB->state(), TableState::Edit);   // the course holds its details' edit
    form->miPostClick();
    EXPECT_EQ(PointNumbers(folder, 1, 1), (QList<int>{1, 99}));
}

TEST_F(BahnenFormTest, RenumberingCarriesTheNumberToDetailsAndCategories)
{
    add("Bahnen", {{"BahnNr", 2}, {"Bez", "Mittel"}});
    AddCourseDetails(folder, 2);
    add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"BahnNr1", 2}});
    add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"BahnNr1", 2}});
    open();
    ASSERT_TRUE(form->ChildDB->locate("BahnNr", 2));
    form->ChildDB->edit();
    form->ChildDB->setValue("BahnNr", 8);
    form->miPostClick();
    EXPECT_EQ(count("Kat", "BahnNr1", 8), 2);
    EXPECT_EQ(count("Kat", "BahnNr1", 2), 0);
    EXPECT_EQ(count("BahnTeil", "BahnNr", 8), 1);
    EXPECT_EQ(count("BahnPosten", "BahnNr", 8), 1);
    EXPECT_EQ(count("BahnPosten", "BahnNr", 2), 0);
}

TEST_F(BahnenFormTest, DeletingACourseTakesItsDetailsUnlessACategoryRunsIt)
{
    add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}});
    AddCourseDetails(folder, 1);
    add("Bahnen", {{"BahnNr", 2}, {"Bez", "Kurz"}});
    AddCourseDetails(folder, 2);
    add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"BahnNr1", 2}});
    open();
    ASSERT_TRUE(form->ChildDB->locate("BahnNr", 2));
    messages.answer(ModalResult::Yes);
    EXPECT_FALSE(guarded([&] { form->miDeleteClick(); }));
    EXPECT_EQ(messages.texts().last(), "Strecke wird noch verwendet");
    EXPECT_EQ(count("BahnPosten", "BahnNr", 2), 1);

    ASSERT_TRUE(form->ChildDB->locate("BahnNr", 1));
    messages.answer(ModalResult::Yes);
    form->miDeleteClick();
    EXPECT_EQ(count("Bahnen", "BahnNr", 1), 0);
    EXPECT_EQ(count("BahnTeil", "BahnNr", 1), 0);
    EXPECT_EQ(count("BahnPosten", "BahnNr", 1), 0);
}

TEST_F(BahnenFormTest, LimitsAndTheLastDisciplineAndPoint)
{
    add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}});
    AddCourseDetails(folder, 1);
    open();
    form->ChildDB->first();
    EXPECT_FALSE(guarded([&] { form->btn_TbDeleteClick(); }));
    EXPECT_EQ(messages.texts().last(), "Es muss mindestens 1 Disziplin definiert werden.");
    EXPECT_FALSE(guarded([&] { form->btn_PostenDeleteClick(); }));
    EXPECT_EQ(messages.texts().last(), "Es muss mindestens 1 Zeitnahmepunkt pro Disziplin definiert werden.");

    for (int tb = 2; tb <= 10; ++tb) {
        form->btn_TbNeuClick();
        ASSERT_EQ(form->BahnTeilDB->value("TbNr").toInt(), tb);
        form->BahnTeilDB->post();
    }
    EXPECT_EQ(PointNumbers(folder, 1, 10), QList<int>{99});   // each new discipline has its finish
    EXPECT_FALSE(guarded([&] { form->btn_TbNeuClick(); }));
    EXPECT_EQ(messages.texts().last(), "Es sind max. 10 Disziplinen erlaubt.");
    form->miPostClick();
    EXPECT_EQ(DisciplineNumbers(folder, 1).size(), 10);
}

TEST_F(BahnenFormTest, ClosingAsksWhenACategoryHasNoCourse)
{
    add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"BahnNr1", -1}});
    open();
    messages.answer(ModalResult::No);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(messages.texts().last().startsWith("Einigen Kategorien ist noch keine Strecke zugeordnet."));
    EXPECT_TRUE(messages.texts().last().endsWith("Weiter?"));
    messages.answer(ModalResult::Yes);
    EXPECT_TRUE(form->close());
}

} // namespace

