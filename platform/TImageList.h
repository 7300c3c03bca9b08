/*
 * An icon list that only grows, so an index keeps naming the same picture.
 */
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>

// The pictures, addressed by index.
class TImageList : public QObject {
    Q_OBJECT
public:
    explicit TImageList(QObject* parent = nullptr);
    void add(const QIcon& picture);
    QIcon icon(int index) const;

private:
    QList<QIcon> icons_;
};
