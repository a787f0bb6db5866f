// The protocol thread of a session being set up, for a client connect and
// for a device-side listen alike. It receives and answers every P2P message
// of the set-up: it records the servers' answers in the session, punches
// towards the peer, walks the relay steps, answers LAN searches, and when a
// peer or relay confirms it makes the session ready and ends.
//
// Messages that only a P2P server sends (MSG_HELLO_ACK, MSG_DEV_LGN_ACK(_CRC),
// MSG_P2P_REQ_ACK, MSG_PUNCH_TO, MSG_LIST_REQ_ACK, MSG_RLY_REQ_ACK,
// MSG_RLY_TO, MSG_SDEV_RUN) count only when they come from one of the
// session's three servers; a relay's hello answer only from a relay the
// servers listed, its port answer only from the relay chosen, and a relay's
// ready message only from the relay port a server named in MSG_RLY_TO.
// Anything else is dropped and counted as foreign.
#pragma once

// Starts the thread for slot `handle` (which holds its socket, role, device
// ID and servers) into hthread_recv_proto: 0, or ERROR_PPPP_FAIL_TO_CREATE_THREAD.
// The thread's LAN-search sockets (a device's on UDP 32108 and 32107, a
// client's on 32106) are open when this returns.
int PPPP_StartProtoThread(int handle);

// The thread's body, opening its LAN-search sockets itself; it ends when
// bExit_recv_proto is set or the session is ready.
void PPPP_thread_recv_Proto(int handle);
