#pragma once
// Descriptors of files that were replaced, closed away from the caller. Closing the
// last descriptor of a file whose name is gone frees its blocks, which on a journalled
// file system costs a few milliseconds per file; a run over many workbooks would spend
// most of its time there. The closes run on a few threads, so they overlap each other
// and the work on the next workbooks.
namespace tolvarin::excelfile {

// Takes the descriptor over; it is closed soon, and surely before the program ends.
void ReleaseInBackground(int descriptor);

}  // namespace tolvarin::excelfile
