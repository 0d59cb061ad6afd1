#pragma once
// Tells when a file may have changed on disk: an inotify watch through
// QFileSystemWatcher, so nothing runs while nothing changes. The file's
// folder is watched too, so the watch survives the file being replaced by
// rename (as every save of pass.ini replaces it), removed and created again.
#include <filesystem>

#include <QObject>
#include <QTimer>

class QFileSystemWatcher;

namespace pelq::qt {

class FileWatch : public QObject {
    Q_OBJECT

public:
    // An empty path watches nothing.
    FileWatch(std::filesystem::path file, QObject* parent);

    // Watches the file and its folder again where they were missing (a
    // folder created by the first save); cheap when nothing is missing.
    void Refresh();

signals:
    // Something in the file or its folder changed; a burst of changes (a
    // save's lock, temporary file and rename) gives one signal, shortly
    // after the last of them. Whether the content differs is for the
    // receiver to find out.
    void Changed();

private:
    std::filesystem::path file_;
    QFileSystemWatcher* watcher_;
    QTimer settle_;
};

}  // namespace pelq::qt
