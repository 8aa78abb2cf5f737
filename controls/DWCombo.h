#pragma once

#include <QComboBox>
#include <QWidget>

// Choice boxes of the option panels. Their items are translated when they
// are created and the first item is selected; picking an item sets the
// property, setting the property selects the item.

// How a person's name is put together: 0 "Vorname Nachname",
// 1 "Nachname Vorname", 2 "Nachname, Vorname".
class TDWNameLayoutCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit TDWNameLayoutCombo(QWidget *parent = nullptr);
    int NameLayout() const { return m_nameLayout; }
    void SetNameLayout(int layout);

signals:
    void NameLayoutChanged(int layout);

private:
    int m_nameLayout = 0;
};

// A time format (TWKZeitTyp ordinal).
class TDWWKZeitTypCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit TDWWKZeitTypCombo(QWidget *parent = nullptr);
    int WKZeitTyp() const { return m_wkZeitTyp; }
    void SetWKZeitTyp(int format);
    // Clock times need hours: true when the choice already shows them,
    // otherwise switches to the matching hour format and answers false.
    bool EnsureHourFormat();

signals:
    void WKZeitTypChanged(int format);

private:
    int m_wkZeitTyp = 0;
};

// Times relative to the zero time (item 0) or as clock times (item 1).
class TDWWKZeitAbsCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit TDWWKZeitAbsCombo(QWidget *parent = nullptr);
    bool ZeitAbsolut() const { return m_zeitAbsolut; }
    void SetZeitAbsolut(bool absolute);

signals:
    void ZeitAbsolutChanged(bool absolute);

private:
    bool m_zeitAbsolut = false;
};

// The grooves between toolbar buttons.
class TDWToolbarSep : public QWidget
{
    Q_OBJECT
public:
    explicit TDWToolbarSep(QWidget *parent = nullptr);
    bool Blank() const { return m_blank; }
    void SetBlank(bool blank);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_blank = false;
};
