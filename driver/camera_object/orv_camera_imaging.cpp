#include "driver/camera_object/orv_camera_imaging.h"

ImageProcessing::~ImageProcessing() { CloseImage(); }

void ImageProcessing::CloseImage() {
    if (m_hImg != nullptr) ImgClose(m_hImg);
    m_hImg = nullptr;
}
