// The image-help service's part that Kestrove uses: maps a PE/COFF module
// file read-only as a flat file and checks its headers. Nothing of the
// module is loaded or executed.
#pragma once

#include <string>

#include "platform/ByteView.h"
#include "platform/ImageError.h"
#include "platform/MappedFile.h"
#include "platform/PeImage.h"

namespace kestrove::platform {

// A module file mapped and its headers checked; the counterpart of one
// reading. The mapping is released by UnMapAndLoad or the destructor,
// whichever comes first.
class LoadedImage {
 public:
  // Maps the file, the path used exactly as given (no extension added),
  // and checks its headers under the fault guard: a file cut short under
  // the mapping meanwhile gives CutShort. On failure nothing stays mapped.
  ImageError MapAndLoad(const std::string& path);
  void UnMapAndLoad();

  ByteView MappedAddress() const { return file_.View(); }
  const PeImage& FileHeader() const { return image_; }
  const MappedFile& File() const { return file_; }

 private:
  MappedFile file_;
  PeImage image_;
};

}  // namespace kestrove::platform
