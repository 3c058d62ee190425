/*
 * Joins the camera model to a text carrier: each datagram the carrier hands over is answered by
 * the model, and the replies go back through the carrier to the asking address and port.
 */
#include "tests/sim/sim_bn_camera.h"

namespace qvsim {

CSimBNCamera::CSimBNCamera(CSimBNModel& model, uint32_t address, uint32_t mask, SocketMaker maker)
    : m_model(model), m_address(address), m_carrier(address, mask, kCommandPort, std::move(maker)) {
    m_model.Change([&](BNValues& values) {
        // The mask follows the address: where a test has set an address, its mask stays as well.
        if (values.ipAddress == 0) {
            values.ipAddress = address;
            values.subnetMask = mask;
        }
    });
}

std::string CSimBNCamera::AddressText() const { return DottedText(m_address); }

bool CSimBNCamera::Start() {
    // Command replies and transfer chunks alike go to the socket they answer.
    return m_carrier.Start([this](std::string_view datagram, uint32_t ip, uint16_t port) {
        for (const TextAnswer& answer : m_model.Answer(datagram, ip, port).replies) m_carrier.Answer(answer, ip, port);
    });
}

}  // namespace qvsim
