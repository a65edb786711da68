#pragma once

#include <QBitArray>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A QR code of a text, drawn the program's way: the three finder patterns as rings with a centre
// disc, the data modules as dots, on white with a quiet margin. Without a text, or one too long
// for any QR code, it draws the white square alone.
class ContactQrCode : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Modules per side of the code, 0 without one.
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)

public:
    static constexpr QRgb finderColour = 0xFF2AABEE;
    static constexpr QRgb moduleColour = 0xFF1A1A2E;
    static constexpr int marginModules = 2;

    explicit ContactQrCode(QQuickItem *parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString &text);
    int modules() const { return _width; }
    // Whether the module at column x, row y is dark.
    bool dark(int x, int y) const { return _bits.testBit(y * _width + x); }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();

private:
    bool _inFinder(int x, int y) const;

    QString _text;
    int _width = 0;
    QBitArray _bits;
};
