#pragma once

#include <QIcon>
#include <QList>
#include <QObject>

// The pictures, addressed by index, drawn from the SVGs in the resources so that they stay
// crisp at any scale.
class TImageList : public QObject {
    Q_OBJECT
public:
    explicit TImageList(QObject* parent = nullptr);
    void add(const QString& resource);
    QIcon icon(int index) const;

private:
    QList<QIcon> icons_;
};
