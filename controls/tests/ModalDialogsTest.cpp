// The ways tests answer modal dialogs (testing/ModalDialogs.h), on real
// dialogs that open at once, later from a timer, or one after another.
#include "testing/ModalDialogs.h"

#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// A dialog with one field; its exec() returns what the test's answer chose.
class NameDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NameDialog(QWidget *owner = nullptr) : QDialog(owner), name(new QLineEdit(this))
    {
        setWindowTitle("Name");
    }
    QLineEdit *name;
};

class OtherDialog : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;
};

TEST(ModalDialogs, TheDialogOpenedNextGetsTheActionAndIsRejectedWhenLeftOpen)
{
    const struct
    {
        const char *name;
        bool accept;
        int result;
    } cases[] = {{"accepted by the action", true, QDialog::Accepted}, {"left open", false, QDialog::Rejected}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NameDialog dialog;
        WhenDialogOpens<NameDialog>([&](NameDialog &d) {
            d.name->setText("Berger");
            if (c.accept)
                d.accept();
        });
        EXPECT_EQ(dialog.exec(), c.result);
        EXPECT_EQ(dialog.name->text(), "Berger");
    }
}

TEST(ModalDialogs, AnotherDialogInPlaceFailsAndIsRejected)
{
    OtherDialog other;
    EXPECT_NONFATAL_FAILURE(
        {
            WhenDialogOpens<NameDialog>([](NameDialog &) {});
            EXPECT_EQ(other.exec(), QDialog::Rejected);
        },
        "no NameDialog open");
}

// The dialog opens from a timer after another dialog has been and gone: the
// watch waits for its type and for it to be ready, and leaves the first one.
TEST(ModalDialogs, ADialogThatOpensLaterIsAnsweredOnceReady)
{
    QString seenName;
    int otherResult = -1, result = -1;
    NameDialog later;
    {
        DialogOpensLater<NameDialog> answer(
            [&](NameDialog &d) {
                seenName = d.name->text();
                d.accept();
            },
            [](NameDialog &d) { return !d.name->text().isEmpty(); });
        QTimer::singleShot(0, [&] {
            OtherDialog first;
            QTimer::singleShot(50, &first, [&first] { first.done(7); });
            otherResult = first.exec();
            QTimer::singleShot(20, &later, [&later] { later.name->setText("Huber"); });
            result = later.exec();
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.answered(); }, 10000));
    }
    EXPECT_EQ(otherResult, 7);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(seenName, "Huber");
}

TEST(ModalDialogs, ADialogThatNeverOpenedFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE({ DialogOpensLater<NameDialog> answer([](NameDialog &) {}); }, "no NameDialog opened");
}

// Each modal window is noted with its class, title and the window it stands
// over, then answered: by the test, or rejected.
TEST(ModalDialogs, TheWatchNotesEveryModalWindowAndClosesIt)
{
    QMainWindow main;
    main.setWindowTitle("Pendrix");
    main.show();
    QStringList answered;
    ModalWatch<> watch([&answered](QWidget &modal) {
        if (auto *box = qobject_cast<QMessageBox *>(&modal)) {
            answered << box->text();
            box->accept();
        }
    });
    NameDialog first(&main);
    EXPECT_EQ(first.exec(), QDialog::Rejected);
    QMessageBox box(QMessageBox::Question, "Frage", "Weiter?", QMessageBox::Yes | QMessageBox::No, &main);
    box.exec();
    watch.stop();
    ASSERT_EQ(watch.seen.size(), 2);
    EXPECT_EQ(watch.classNames(), (QStringList{"NameDialog", "QMessageBox"}));
    EXPECT_EQ(watch.seen[0].title, "Name");
    EXPECT_EQ(watch.seen[0].over, &main);
    EXPECT_EQ(watch.seen[1].over, &main);
    EXPECT_EQ(answered, QStringList{"Weiter?"});
}

} // namespace

#include "ModalDialogsTest.moc"
