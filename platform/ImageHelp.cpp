#include "platform/ImageHelp.h"

#include "platform/FaultGuard.h"

namespace kestrove::platform {

// ---------------------------------------------------------------------------
// LoadedImage

namespace {

struct HeaderCheck {
  PeImage* image;
  ByteView view;
  ImageError error;
};

// Holds nothing with a destructor, since a fault abandons it.
void CheckHeaders(void* context) {
  auto& check = *static_cast<HeaderCheck*>(context);
  check.error = check.image->Parse(check.view);
}

}  // namespace

ImageError LoadedImage::MapAndLoad(const std::string& path) {
  UnMapAndLoad();
  ImageError error = file_.Open(path);
  if (error == ImageError::None) {
    // The headers are the first bytes of the mapping touched.
    HeaderCheck check{&image_, file_.View(), ImageError::None};
    error = RunGuarded(check.view, CheckHeaders, &check) ? check.error : ImageError::CutShort;
  }
  if (error != ImageError::None) UnMapAndLoad();
  return error;
}

void LoadedImage::UnMapAndLoad() {
  image_ = PeImage();
  file_.Close();
}

}  // namespace kestrove::platform
