#include "camera/info_values.h"

uint32_t SensorBits(const CameraView& cam) {
    const uint32_t model = cam.id.modelCode, sub = cam.id.subModel;
    if (cam.id.interfaceType == 3 && cam.VariantByte() == 7) return 12;
    if (cam.traits.trMini) return model == 43 && cam.IsTrmh() ? 10 : 12;
    if (model == 21) return 12;
    if ((cam.fwInfo[74] & 0x80) != 0 && (cam.file.Settings.nPipeFlags & kPipe12BitFlag) != 0) return 12;
    if (model == 1) return 10;
    if ((model == 10 && cam.id.newGen == 0) || (model == 9 && sub == 0 && cam.id.firmware < 67) ||
        (model >= 2 && model <= 8) || (model >= 12 && model <= 17))
        return 8;
    return 10;
}

uint32_t PeriodQuantum(const CameraView& cam) {
    const uint32_t model = cam.id.modelCode, fw = cam.id.firmware, type = cam.id.sensorType;
    if (model == 46 || model == 47) return 0;
    if (fw < 169) return model == 11 ? 1 : 0;
    if (cam.traits.group == ModelGroup::Z && fw > 177) return type >= 11 && type <= 13 ? 2 : 0;
    if (type == 9 || type == 11 || type == 12) return fw < 171 ? 2 : 3;
    if (type == 7) return (cam.sensorRegs[16] & 0x7) != 0 ? 0 : 3;
    return 0;
}
