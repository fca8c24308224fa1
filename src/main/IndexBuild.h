#pragma once

#include <QObject>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace trawler {

struct TIndexProgress;

// The store's build of an index (UpdateIndex); tests put a stand-in in its place.
using TUpdateIndex = bool (*)(const std::string& root, const TIndexProgress& progress, std::string& error,
                              int* errorNumber);

// One build (or rebuild) of a folder's index for a window, on a worker thread
// of its own, so that the window stays responsive.
//
// States: idle -> running (Start) -> done (Finished emitted on the thread
// that made the object). Stop may be called in any state; while running it
// asks the build to end at its next step (the previous index stays). The
// worker writes FEntries (atomic) and FFolder (under FLock) while running,
// FSucceeded, FStopped, FError and FErrorNumber before it ends; the owner's thread reads
// the last three only after Finished. The destructor stops a running build
// and waits for it, so the worker never outlives the object.
class TIndexBuild : public QObject {
  Q_OBJECT

 public:
  TIndexBuild(std::string root, TUpdateIndex update, QObject* parent = nullptr);
  ~TIndexBuild() override;

  void Start();
  void Stop() { FStopRequested = true; }

  const std::string& Root() const { return FRoot; }
  bool Running() const { return FRunning; }
  // Progress while running: the entries walked so far and the folder being walked.
  uint64_t Entries() const { return FEntries; }
  std::string Folder() const;

  // After Finished.
  bool Succeeded() const { return FSucceeded; }
  bool Stopped() const { return FStopped; }
  const std::string& Error() const { return FError; }
  int ErrorNumber() const { return FErrorNumber; }  // 0 when the failure has none

 signals:
  void Finished();

 private:
  void Run();
  void Done();

  const std::string FRoot;
  const TUpdateIndex FUpdate;
  std::thread FThread;
  bool FRunning = false;  // the owner's thread only
  std::atomic<bool> FStopRequested{false};
  std::atomic<uint64_t> FEntries{0};
  mutable std::mutex FLock;
  std::string FFolder;  // guarded by FLock
  bool FSucceeded = false;
  bool FStopped = false;
  std::string FError;
  int FErrorNumber = 0;
};

}  // namespace trawler
