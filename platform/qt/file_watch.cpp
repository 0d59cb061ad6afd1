#include "platform/qt/file_watch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

#include "platform/qt/qt_text.h"

namespace pelq::qt {
namespace {

// Long enough for a save's few steps to come as one signal, short enough to
// be seen as at once.
constexpr int kSettleMs = 50;

}  // namespace

FileWatch::FileWatch(std::filesystem::path file, QObject* parent)
    : QObject(parent), file_(std::move(file)), watcher_(new QFileSystemWatcher(this)) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] {
        Refresh();  // a replaced file is a new inode: watch it again
        emit Changed();
    });
    auto changed = [this] { settle_.start(); };
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
    Refresh();
}

void FileWatch::Refresh() {
    if (file_.empty()) return;
    const QString file = FromPath(file_);
    const QString folder = FromPath(file_.parent_path());
    // The watcher drops a path whose inode went away; adding one that is
    // still watched does nothing but warn, so only what is missing is added.
    if (!watcher_->directories().contains(folder) && QFileInfo::exists(folder)) watcher_->addPath(folder);
    if (!watcher_->files().contains(file) && QFileInfo::exists(file)) watcher_->addPath(file);
}

}  // namespace pelq::qt
