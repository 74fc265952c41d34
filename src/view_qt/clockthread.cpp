#include "view_qt/clockthread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>

namespace view_qt {

ClockThread::ClockThread(QObject* context, std::function<void()> reading, std::chrono::milliseconds period)
    : ClockLoop(
          std::move(reading),
          [this, context] { QMetaObject::invokeMethod(context, [this] { handOver(); }, Qt::BlockingQueuedConnection); },
          // The pending call is a meta-call event posted to the context object.
          [context] { QCoreApplication::sendPostedEvents(context, QEvent::MetaCall); }, period) {}

} // namespace view_qt
