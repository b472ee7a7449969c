// TransportState of the microbial transport on the current plane.
#pragma once

struct TransportState {
};
