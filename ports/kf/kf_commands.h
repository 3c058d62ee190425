// The texts the KF transport sends and the reply fields it reads, one row each,
// keyed by the command codes of ports/common/text_commands.def (the row types
// are the text protocol's, ports/common/text_rows.h).
//
// The two frame requests end without CR LF: the camera never answers them.
#pragma once

#include <cstdint>

#include "ports/common/text_rows.h"

using KFText = TextCommand;
using KFField = TextField;

namespace kftext {

// ---- texts ----
inline constexpr KFText kAttach{KFCMD_ATTACH_TO_CAMERA, "#%02X0102\r\n"};
// Every value is printed as hexadecimal digits after the camera address and the command code:
// address 1 and 100 frames give "#010400000064". The widths are printf minimums, so a value too
// large for its field lengthens the text instead of being cut.
inline constexpr KFText kSetTriggerPosition{KFCMD_TRIGGER_POSITION, "#%02X04%08X\r\n"};  // post-trigger frames
inline constexpr KFText kAskTriggerPosition{KFCMD_TRIGGER_POSITION, "#%02X04\r\n"};
inline constexpr KFText kAskFrameRateInfo{KFCMD_GET_FRAME_RATE_INFO, "#%02X05\r\n"};
// The frame rate in the three forms the firmware generations take.
inline constexpr KFText kSetFrameRateFree{KFCMD_FRAME_RATE, "#%02X0600%08X%08X%08X%08X\r\n"};
// Differs from the narrow form below only in the digits of the last value, eight against four. In
// the free form above, the two digits after the code are a literal 00, the place where these forms
// put their first value.
inline constexpr KFText kSetFrameRateIndexWide{KFCMD_FRAME_RATE, "#%02X06%02X%02X%02X%08X\r\n"};
// The last value has to stay within 65535: 65536 would print as five digits, 10000, and make the
// text longer than the form allows.
inline constexpr KFText kSetFrameRateIndexNarrow{KFCMD_FRAME_RATE, "#%02X06%02X%02X%02X%04X\r\n"};
inline constexpr KFText kAskFrameRate{KFCMD_FRAME_RATE, "#%02X06\r\n"};
// The 01 or 02 after the code tells the two exposures apart. Four digits hold at most 65535
// microseconds; 500 goes out as 01F4.
inline constexpr KFText kSetExposure1{KFCMD_EXPOSURE, "#%02X0701%04X\r\n"};  // microseconds
inline constexpr KFText kSetExposure2{KFCMD_EXPOSURE, "#%02X0702%04X\r\n"};
// Asks for exposure 02 only, so what is read back matches kSetExposure2 and not kSetExposure1.
inline constexpr KFText kAskExposure{KFCMD_EXPOSURE, "#%02X0702\r\n"};
// Time and date are printed in decimal, unlike the hexadecimal values elsewhere: 14:05:09 becomes
// 140509.
inline constexpr KFText kSetTime{KFCMD_TIME, "#%02X08%02d%02d%02d\r\n"};  // hour, minute, second
// The caller subtracts 2000 beforehand; a full four-digit year would print as four digits and
// lengthen the text.
inline constexpr KFText kSetDate{KFCMD_DATE, "#%02X09%02d%02d%02d\r\n"};  // month, day, year - 2000
inline constexpr KFText kSetOrientation{KFCMD_CAMERA_ORIENTATION, "#%02X0A0000\r\n"};
inline constexpr KFText kSetSessionId{KFCMD_SESSION_ID, "#%02X0C00\"0\"\r\n"};
inline constexpr KFText kSetTimestampReference{KFCMD_TIMESTAMP_REFERENCE, "#%02X0D0200000000\r\n"};
inline constexpr KFText kSetSessionLength{KFCMD_SESSION_LENGTH, "#%02X0E%08X\r\n"};  // frames to record
inline constexpr KFText kAskSessionLength{KFCMD_SESSION_LENGTH, "#%02X0E\r\n"};
inline constexpr KFText kSetAncillaryData{
    KFCMD_ANCILLARY_DATA, "#%02X0F302E302C312E302C312E302C312E302C30000000000000000000000000000000\r\n"};
// Three values of eight digits each, in the order in which kWhiteBalanceGain0 to
// kWhiteBalanceGain2 read them back.
inline constexpr KFText kSetWhiteBalance{KFCMD_WHITE_BALANCE_VALUES, "#%02X12%08X%08X%08X\r\n"};
inline constexpr KFText kAskWhiteBalance{KFCMD_WHITE_BALANCE_VALUES, "#%02X12\r\n"};
inline constexpr KFText kStop{KFCMD_STOP, "#%02X19\r\n"};
inline constexpr KFText kReady{KFCMD_READY, "#%02X1B\r\n"};
inline constexpr KFText kAskState{KFCMD_GET_CAMERA_STATE, "#%02X40\r\n"};
inline constexpr KFText kAskFrameRange{KFCMD_GET_FRAME_NUMBER_RANGE, "#%02X45\r\n"};
inline constexpr KFText kClearIrigTime{KFCMD_IRIG_TIME, "#%02X4700000000000000\r\n"};
inline constexpr KFText kAskCameraType{KFCMD_GET_CAMERA_TYPE, "#%02X48\r\n"};
inline constexpr KFText kSetIpAddress{KFCMD_IP_ADDRESS, "#%02X4D%08X\r\n"};
inline constexpr KFText kAskIpAddress{KFCMD_IP_ADDRESS, "#%02X4D\r\n"};
inline constexpr KFText kSetSubnetMask{KFCMD_SUBNET_MASK, "#%02X4E%08X\r\n"};
inline constexpr KFText kAskSubnetMask{KFCMD_SUBNET_MASK, "#%02X4E\r\n"};
inline constexpr KFText kAskTemperature{KFCMD_GET_TEMPERATURE, "#%02X50\r\n"};
// The address is printed twice, so it must be passed twice. A name of n characters makes a text of
// n + 11 characters, CR LF included, and the buffer needs one more for the terminator.
inline constexpr KFText kSetCameraName{KFCMD_CAMERA_ID, "#%02X52%02X\"%s\"\r\n"};  // address, address, name
inline constexpr KFText kAskCameraName{KFCMD_CAMERA_ID, "#%02X52\r\n"};
// The digits after the code are literal, so the address is the only argument; the slow form adds
// just the word at the end.
inline constexpr KFText kSetDatagramSize{KFCMD_DATAGRAM_SIZE, "#%02X538000\r\n"};
inline constexpr KFText kSetDatagramSizeSlow{KFCMD_DATAGRAM_SIZE, "#%02X538000SLOW\r\n"};
// The one text without "#" and an address, and without arguments: it can be sent before the
// address is known, which kBusAddress then takes from the reply.
inline constexpr KFText kIdentify{KFCMD_IDENTIFY, "54\r\n"};
// Four digits limit the delay to 65535 ms; 250 ms goes out as 00FA.
inline constexpr KFText kSetTriggerDelay{KFCMD_TRIGGER_DELAY, "#%02X5D%04X\r\n"};  // milliseconds
inline constexpr KFText kAskTriggerDelay{KFCMD_TRIGGER_DELAY, "#%02X5D\r\n"};
inline constexpr KFText kReset{KFCMD_RESET, "#%02X5F\r\n"};
inline constexpr KFText kResetFull{KFCMD_RESET, "#%02X5FFF\r\n"};
inline constexpr KFText kSelectLightSource{KFCMD_LIGHT_SOURCE_SELECT, "#%02X7103\r\n"};
inline constexpr KFText kRecord{KFCMD_RECORD, "#%02X74\r\n"};
// The code is followed by two digits of mode and two of kind, read back by kInputMode and
// kInputKind. Here mode 01 is fixed, and the kind is 02 for sync in and 01 for the trigger.
inline constexpr KFText kSetInputSyncIn{KFCMD_CONFIGURE_CONFIGURABLE_INPUT, "#%02X820102\r\n"};
inline constexpr KFText kSetInputTrigger{KFCMD_CONFIGURE_CONFIGURABLE_INPUT, "#%02X820101\r\n"};
inline constexpr KFText kSetInputNone{KFCMD_CONFIGURE_CONFIGURABLE_INPUT, "#%02X820000\r\n"};
// Takes the mode from the caller and fixes only the kind; with mode 1 it yields the same text as
// kSetInputSyncIn.
inline constexpr KFText kSetInputModeSyncIn{KFCMD_CONFIGURE_CONFIGURABLE_INPUT, "#%02X82%02X02\r\n"};
inline constexpr KFText kSetInputModeTrigger{KFCMD_CONFIGURE_CONFIGURABLE_INPUT, "#%02X82%02X01\r\n"};
inline constexpr KFText kAskInput{KFCMD_CONFIGURE_CONFIGURABLE_INPUT, "#%02X82\r\n"};
inline constexpr KFText kSetStrobeOutput{KFCMD_CONFIGURE_STROBE_OUTPUT, "#%02X83010000\r\n"};
// The external trigger input's mode, then its debounce in microseconds.
inline constexpr KFText kSetTriggerInput2{KFCMD_CONFIGURE_EXTERNAL_TRIGGER_INPUT, "#%02X8402%08X\r\n"};
// Mode 0 takes a debounce argument as well, so all three texts are filled with the same two
// values, address and debounce.
inline constexpr KFText kSetTriggerInput1{KFCMD_CONFIGURE_EXTERNAL_TRIGGER_INPUT, "#%02X8401%08X\r\n"};
inline constexpr KFText kSetTriggerInput0{KFCMD_CONFIGURE_EXTERNAL_TRIGGER_INPUT, "#%02X8400%08X\r\n"};
inline constexpr KFText kAskTriggerInput{KFCMD_CONFIGURE_EXTERNAL_TRIGGER_INPUT, "#%02X84\r\n"};
inline constexpr KFText kAbortDownload{KFCMD_ABORT_DOWNLOAD, "#%02X86\r\n"};
inline constexpr KFText kSetDownloadFormat8Bit{KFCMD_DOWNLOAD_FRAME_FORMAT, "#%02X8700\r\n"};  // uncompressed samples
inline constexpr KFText kSetDownloadFormatJpeg{KFCMD_DOWNLOAD_FRAME_FORMAT, "#%02X8704\r\n"};
// Without a line end the text is exactly 17 characters: address 1, frame 1 and port 1316 give
// "#0188000000010524". As no answer follows, a sender must not wait for one.
inline constexpr KFText kRequestFrame{KFCMD_DOWNLOAD_FRAME_REQUEST, "#%02X88%08X%04X"};  // frame, local port
inline constexpr KFText kSetDownloadRate{KFCMD_DOWNLOAD_RATE_LIMIT, "#%02X89%04X%04X0100\r\n"};
// The 01 before the port is literal; address 1 and port 1316 give "#018C010524", 11 characters.
inline constexpr KFText kRequestLiveFrame{KFCMD_LIVE_FRAME_REQUEST, "#%02X8C01%04X"};  // local port
// Same arguments as kSetLiveSize; only the closing digits differ, 01 against 00, so the choice
// between the two rests with the caller.
inline constexpr KFText kSetLiveSizeModel12{KFCMD_LIVE_FRAME_SIZE, "#%02X8D00000000%04X%04X01\r\n"};
inline constexpr KFText kSetLiveSize{KFCMD_LIVE_FRAME_SIZE, "#%02X8D00000000%04X%04X00\r\n"};
inline constexpr KFText kSetLiveFrameLimit{KFCMD_LIVE_FRAME_LIMIT, "#%02X8F1E\r\n"};
// A width of 1920 and a height of 1080 go out as 07800438.
inline constexpr KFText kSetSensorArea{KFCMD_SENSOR_ACTIVE_AREA, "#%02X90%04X%04X\r\n"};  // width, height
inline constexpr KFText kAskSensorArea{KFCMD_SENSOR_ACTIVE_AREA, "#%02X90\r\n"};
inline constexpr KFText kAskSerialNumber{KFCMD_GET_SERIAL_NUMBER, "#%02X91\r\n"};
inline constexpr KFText kDeleteRecording{KFCMD_DELETE_RECORDING, "#%02X96\r\n"};
inline constexpr KFText kAskCameraInfo{KFCMD_GET_CAMERA_INFO, "#%02X97\r\n"};
inline constexpr KFText kSelectExposure{KFCMD_EXPOSURE_SELECT, "#%02X9802\r\n"};
inline constexpr KFText kAbortLive{KFCMD_ABORT_LIVE, "#%02X99\r\n"};
inline constexpr KFText kSetBurstLength{KFCMD_BROC_BURST_LENGTH, "#%02X9B%04X\r\n"};
inline constexpr KFText kAskBurstLength{KFCMD_BROC_BURST_LENGTH, "#%02X9B\r\n"};
// Laid out like the live size texts, with eight literal zeros, two four-digit values and a closing
// 01 or 00, but under its own code, so setting one size does not send the other.
inline constexpr KFText kSetDownloadSizeWide{KFCMD_DOWNLOAD_FRAME_SIZE, "#%02X9C00000000%04X%04X01\r\n"};
inline constexpr KFText kSetDownloadSize{KFCMD_DOWNLOAD_FRAME_SIZE, "#%02X9C00000000%04X%04X00\r\n"};
inline constexpr KFText kSetNetworkSpeed{KFCMD_FAST_NETWORK_PORT, "#%02X9E%02X\r\n"};
inline constexpr KFText kAskNetworkSpeed{KFCMD_FAST_NETWORK_PORT, "#%02X9E\r\n"};
inline constexpr KFText kAskSensorSize{KFCMD_GET_SENSOR_SIZE, "#%02X9F\r\n"};

// ---- reply fields ----
inline constexpr KFField kPostTriggerFrames{KFCMD_TRIGGER_POSITION, 7, 8};
inline constexpr KFField kHighestFrameRate{KFCMD_GET_FRAME_RATE_INFO, 9, 8};
// The index has to be read along with the rate that follows it, because the rate is in frames per
// second only for index 0.
inline constexpr KFField kFrameRateIndex{KFCMD_FRAME_RATE, 7, 2};
inline constexpr KFField kFrameRate{KFCMD_FRAME_RATE, 9, 8};  // frames per second when the index is 0
// Starts at 9 and not at 7, which leaves room for the two digits of the exposure number that also
// precede the value in the set texts.
inline constexpr KFField kExposureUs{KFCMD_EXPOSURE, 9, 4};
inline constexpr KFField kFramesToRecord{KFCMD_SESSION_LENGTH, 7, 8};
// Follows directly on the frames to record (7 + 8 = 15), so one kAskSessionLength reply gives
// both.
inline constexpr KFField kFrameCapacity{KFCMD_SESSION_LENGTH, 15, 8};
inline constexpr KFField kWhiteBalanceGain0{KFCMD_WHITE_BALANCE_VALUES, 7, 8};
inline constexpr KFField kWhiteBalanceGain1{KFCMD_WHITE_BALANCE_VALUES, 15, 8};
inline constexpr KFField kWhiteBalanceGain2{KFCMD_WHITE_BALANCE_VALUES, 23, 8};
inline constexpr KFField kCameraState{KFCMD_GET_CAMERA_STATE, 7, 2};
// Both ends of the range come from a single kAskFrameRange reply and so describe the same moment.
inline constexpr KFField kFirstFrame{KFCMD_GET_FRAME_NUMBER_RANGE, 7, 8};
inline constexpr KFField kLastFrame{KFCMD_GET_FRAME_NUMBER_RANGE, 15, 8};
// Comes from another command than kCameraTypeCode; the two values are not interchangeable.
inline constexpr KFField kCameraType{KFCMD_GET_CAMERA_TYPE, 7, 2};  // 1 colour, 2 monochrome
inline constexpr KFField kIpAddress{KFCMD_IP_ADDRESS, 7, 8};        // first octet in the top byte
inline constexpr KFField kSubnetMask{KFCMD_SUBNET_MASK, 7, 8};
// The two digits are an 8-bit two's complement number: 19 is 25, while F6 is -10 and not 246.
inline constexpr KFField kTemperature{KFCMD_GET_TEMPERATURE, 7, 2};  // signed
inline constexpr KFField kBusAddress{KFCMD_IDENTIFY, 7, 2};
inline constexpr KFField kTriggerDelayMs{KFCMD_TRIGGER_DELAY, 7, 4};
inline constexpr KFField kInputMode{KFCMD_CONFIGURE_CONFIGURABLE_INPUT, 7, 2};
inline constexpr KFField kInputKind{KFCMD_CONFIGURE_CONFIGURABLE_INPUT, 9, 2};
// The mode fills two digits, so the debounce starts at 9, the same order as in the set texts.
inline constexpr KFField kTriggerInputMode{KFCMD_CONFIGURE_EXTERNAL_TRIGGER_INPUT, 7, 2};
inline constexpr KFField kTriggerInputDebounceUs{KFCMD_CONFIGURE_EXTERNAL_TRIGGER_INPUT, 9, 8};
inline constexpr KFField kSensorAreaWidth{KFCMD_SENSOR_ACTIVE_AREA, 7, 4};
inline constexpr KFField kSensorAreaHeight{KFCMD_SENSOR_ACTIVE_AREA, 11, 4};
inline constexpr KFField kSerialNumber{KFCMD_GET_SERIAL_NUMBER, 7, 8};
inline constexpr KFField kCameraTypeCode{KFCMD_GET_CAMERA_INFO, 7, 2};
// Comes in the same reply as kCameraTypeCode, directly behind its two digits.
inline constexpr KFField kFirmwareVersion{KFCMD_GET_CAMERA_INFO, 9, 8};
inline constexpr KFField kBurstLength{KFCMD_BROC_BURST_LENGTH, 7, 4};
inline constexpr KFField kNetworkSpeed{KFCMD_FAST_NETWORK_PORT, 7, 2};
// Width and height start two places later here than in the sensor area reply (9 and 13 against 7
// and 11), so the offsets of one cannot serve for the other.
inline constexpr KFField kSensorMaxWidth{KFCMD_GET_SENSOR_SIZE, 9, 4};
inline constexpr KFField kSensorMaxHeight{KFCMD_GET_SENSOR_SIZE, 13, 4};

}  // namespace kftext
