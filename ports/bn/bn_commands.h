// The texts the BN transport sends and the reply fields it reads, one row each,
// keyed by the command codes of ports/common/text_commands.def. The BN cameras
// speak the KF texts with their own widths: check a row against its camera
// before reusing a KF row.
//
// Two texts carry no code: the white-balance query (its reply echoes "WB" and
// holds the gains at fixed places) and the frame transfer, whose texts end
// without CR LF.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ports/common/text_rows.h"

namespace bntext {

// ---- texts ----
inline constexpr TextCommand kAttach{KFCMD_ATTACH_TO_CAMERA, "#%02X0102\r\n"};
inline constexpr TextCommand kSetPostTrigger{KFCMD_TRIGGER_POSITION, "#%02X0402%04X\r\n"};  // post-trigger frames
inline constexpr TextCommand kAskPostTrigger{KFCMD_TRIGGER_POSITION, "#%02X0402\r\n"};
inline constexpr TextCommand kAskFrameRateInfo{KFCMD_GET_FRAME_RATE_INFO, "#%02X05\r\n"};
inline constexpr TextCommand kSetRateIndex{KFCMD_FRAME_RATE, "#%02X06%02d\r\n"};  // the index in decimal
inline constexpr TextCommand kSetRateExternal{KFCMD_FRAME_RATE, "#%02X0600\r\n"};
inline constexpr TextCommand kAskRateIndex{KFCMD_FRAME_RATE, "#%02X06\r\n"};
inline constexpr TextCommand kSetExposure2{KFCMD_EXPOSURE, "#%02X0702%04X\r\n"};  // microseconds
inline constexpr TextCommand kSetExposure1{KFCMD_EXPOSURE, "#%02X0701%04X\r\n"};
inline constexpr TextCommand kAskExposure{KFCMD_EXPOSURE, "#%02X0702\r\n"};
inline constexpr TextCommand kSetTime{KFCMD_TIME, "#%02X08%02d%02d%02d\r\n"};  // hour, minute, second
inline constexpr TextCommand kSetDate{KFCMD_DATE, "#%02X09%02d%02d%02d\r\n"};  // month, day, year - 2000
inline constexpr TextCommand kSetSessionId{KFCMD_SESSION_ID, "#%02X0C00\r\n"};
inline constexpr TextCommand kSetSessionLength{KFCMD_SESSION_LENGTH, "#%02X0E%04X\r\n"};  // frames to record
inline constexpr TextCommand kAskSessionLength{KFCMD_SESSION_LENGTH, "#%02X0E\r\n"};
inline constexpr TextCommand kStop{KFCMD_STOP, "#%02X19\r\n"};
inline constexpr TextCommand kLive{KFCMD_LIVE, "#%02X1A02\r\n"};
inline constexpr TextCommand kReady{KFCMD_READY, "#%02X1B01\r\n"};
inline constexpr TextCommand kRecord{KFCMD_READY, "#%02X1BFF\r\n"};
inline constexpr TextCommand kAskState{KFCMD_GET_CAMERA_STATE, "#%02X40\r\n"};
inline constexpr TextCommand kAskFrameRange{KFCMD_GET_FRAME_NUMBER_RANGE, "#%02X45\r\n"};
inline constexpr TextCommand kAskCameraType{KFCMD_GET_CAMERA_TYPE, "#%02X48\r\n"};
inline constexpr TextCommand kSetIpAddress{KFCMD_IP_ADDRESS, "#%02X4D%08X\r\n"};
inline constexpr TextCommand kSetSubnetMask{KFCMD_SUBNET_MASK, "#%02X4E%08X\r\n"};
inline constexpr TextCommand kAskFrameCapacity{KFCMD_GET_SESSION_LENGTH, "#%02X51\r\n"};
inline constexpr TextCommand kSetCameraName{KFCMD_CAMERA_ID, "#%02X52%02X\"%s\"\r\n"};  // address, address, name
inline constexpr TextCommand kSetDatagramSize{KFCMD_DATAGRAM_SIZE, "#%02X536000\r\n"};
inline constexpr TextCommand kIdentify{KFCMD_IDENTIFY, "54\r\n"};
inline constexpr TextCommand kClearTriggerDelay{KFCMD_TRIGGER_DELAY, "#%02X5D0000\r\n"};
inline constexpr TextCommand kReset{KFCMD_RESET, "#%02X5F\r\n"};
inline constexpr TextCommand kSetSplit{KFCMD_SPLIT_FRAME_SELECT, "#%02X65%02d\r\n"};  // 1: 144 rows, 0: 384
inline constexpr TextCommand kAskSplit{KFCMD_SPLIT_FRAME_SELECT, "#%02X65\r\n"};
inline constexpr TextCommand kSetVideoOutput{KFCMD_SET_VIDEO_OUTPUT, "#%02X68%02d\r\n"};
inline constexpr TextCommand kAskVideoOutput{KFCMD_SET_VIDEO_OUTPUT, "#%02X68\r\n"};
inline constexpr TextCommand kSetHdmi{KFCMD_SELECT_VIDEO_OUTPUT, "#%02X6E%02X\r\n"};
inline constexpr TextCommand kAskHdmi{KFCMD_SELECT_VIDEO_OUTPUT, "#%02X6E\r\n"};

// The texts without a code: printf formats with the bus address first.
inline constexpr const char kAskWhiteBalance[] = "#%02XWBL\r\n";
inline constexpr const char kTransferFrame[] = "#%02XDLF %d U";  // absolute frame number, decimal
inline constexpr const char kTransferAck[] = "#%02XDLF U";
// The identify text broadcast to every camera, and the attach text broadcast
// after it (bare, without address).
inline constexpr const char kBroadcastAttach[] = "0102";

// ---- reply fields ----
inline constexpr TextField kTypeCode{KFCMD_ATTACH_TO_CAMERA, 7, 2};
inline constexpr TextField kPostTriggerFrames{KFCMD_TRIGGER_POSITION, 9, 4};
inline constexpr TextField kHighestFrameRate{KFCMD_GET_FRAME_RATE_INFO, 9, 8};
inline constexpr TextField kRateIndex{KFCMD_FRAME_RATE, 7, 2};
inline constexpr TextField kExposureUs{KFCMD_EXPOSURE, 9, 4};
inline constexpr TextField kFramesToRecord{KFCMD_SESSION_LENGTH, 7, 4};
inline constexpr TextField kSessionCapacity{KFCMD_SESSION_LENGTH, 15, 4};
inline constexpr TextField kCameraState{KFCMD_GET_CAMERA_STATE, 7, 2};
inline constexpr TextField kFirstFrame{KFCMD_GET_FRAME_NUMBER_RANGE, 7, 4};
inline constexpr TextField kLastFrame{KFCMD_GET_FRAME_NUMBER_RANGE, 11, 4};
inline constexpr TextField kCameraType{KFCMD_GET_CAMERA_TYPE, 7, 2};  // 1 colour
inline constexpr TextField kFrameCapacity{KFCMD_GET_SESSION_LENGTH, 7, 4};
inline constexpr TextField kBusAddress{KFCMD_IDENTIFY, 7, 2};
inline constexpr TextField kSplit{KFCMD_SPLIT_FRAME_SELECT, 7, 2};
inline constexpr TextField kVideoOutput{KFCMD_SET_VIDEO_OUTPUT, 7, 2};
inline constexpr TextField kHdmi{KFCMD_SELECT_VIDEO_OUTPUT, 7, 2};

// The firmware in the attach reply: two decimal digits.
inline constexpr size_t kFirmwareAt = 9;
inline constexpr size_t kFirmwareDigits = 2;

// The white-balance gains: four hexadecimal digits each.
inline constexpr size_t kWhiteBalanceAt[] = {9, 13, 17};
inline constexpr size_t kWhiteBalanceDigits = 4;

}  // namespace bntext
