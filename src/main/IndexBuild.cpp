/*
 * Runs one index update on a worker thread and brings its outcome back to the owner's thread.
 * Start launches Run, which feeds the progress, stores the result and posts Done; Done joins the
 * thread and then emits Finished.
 */
#include "main/IndexBuild.h"

#include <QMetaObject>
#include <utility>

#include "index/IndexStore.h"

namespace trawler {

TIndexBuild::TIndexBuild(std::string root, TUpdateIndex update, QObject* parent)
    : QObject(parent), FRoot(std::move(root)), FUpdate(update) {}

TIndexBuild::~TIndexBuild() {
  Stop();
  if (FThread.joinable()) FThread.join();
}

void TIndexBuild::Start() {
  if (FRunning || FThread.joinable()) return;
  FRunning = true;
  FThread = std::thread([this] { Run(); });
}

std::string TIndexBuild::Folder() const {
  const std::lock_guard<std::mutex> hold(FLock);
  return FFolder;
}

void TIndexBuild::Run() {
  TIndexProgress progress;
  progress.OnProgress = [this](uint64_t entries, const std::string& folder) {
    FEntries = entries;
    {
      const std::lock_guard<std::mutex> hold(FLock);
      FFolder = folder;
    }
    return !FStopRequested;
  };
  std::string error;
  int number = 0;
  const bool succeeded = FUpdate(FRoot, progress, error, &number);
  FSucceeded = succeeded;
  // A stop that comes too late to prevent success counts as success, not as stopped.
  FStopped = !succeeded && FStopRequested;
  FError = std::move(error);
  FErrorNumber = number;
  // Told on the owner's thread; the object outlives the call, since its
  // destructor waits for this thread, which ends right after posting it.
  QMetaObject::invokeMethod(this, &TIndexBuild::Done, Qt::QueuedConnection);
}

void TIndexBuild::Done() {
  // The join comes before the signal, so slots of Finished can read the worker's plain result
  // fields without a lock.
  if (FThread.joinable()) FThread.join();
  FRunning = false;
  emit Finished();
}

}  // namespace trawler
