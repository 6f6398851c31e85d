#!/usr/bin/env python3
"""Golden packets of the multiplayer protocol, encoded on their own.

This encoder knows nothing of the C++ code: it packs each message with
Python's struct module field by field from the protocol's tables (opcode
byte first, little-endian, no padding, strings ended by a zero byte, scaled
values truncated toward zero). The unit tests of sim/net build the same
messages and must produce these bytes exactly, and read each of them back.

    tools/net_golden.py > sim/net/tests/data/golden.txt

Each output line is "<name> <hex bytes>". The values are chosen inside
their fields: struct.pack refuses anything that would not fit.
"""

import math
import struct
import sys

NOOP, CONNECT, LOGIN, LOGOUT = 0, 1, 3, 4
EXISTING_AIRCRAFT, AIRCRAFT_UPDATE, AIRCRAFT_DISCONNECT, NEW_AIRCRAFT = 6, 7, 8, 9
THERMAL, CHAT_MSG, SERVER_SYNC, SERVER_INFO = 10, 11, 12, 13
AIRCRAFT_INACTIVE, TASK_UPDATE, TOWPLANE_UPDATE, TOWPLANE_INACTIVE = 14, 15, 16, 17
VOICE_CHAT, COMM_FRQ, SYSTEM_MSG = 18, 19, 20
CONNECT_OK, SERVER_FULL, UNKNOWN_PLAYER, VERSION_TOO_OLD = 160, 166, 167, 168


def u8(v): return struct.pack('<B', v)
def i16(v): return struct.pack('<h', v)
def u16(v): return struct.pack('<H', v)
def i32(v): return struct.pack('<i', v)
def u32(v): return struct.pack('<I', v)
def f32(v): return struct.pack('<f', v)
def s(text): return text.encode('latin-1') + b'\0'
def trunc(v): return int(v)  # toward zero


def task_block(points):
    out = u8(len(points))
    for p in points:
        out += f32(p['lat']) + f32(p['lon']) + i16(trunc(p['elev'])) + u8(p['type'])
        out += u16(trunc(p['radius'] / 10))
        if p['type'] in (1, 2):
            out += u16(trunc(p['angle1']))
        if p['type'] == 1:
            out += u16(trunc(p['angle2']))
        out += s(p['name'])
    return out


def launch(m):
    out = u8(m['method'])
    if m['method'] == 1:
        out += u16(trunc(m['rope'])) + s(m['towplane'])
    elif m['method'] == 2:
        out += u16(trunc(m['rope'])) + s(m['winch_model'])
        out += f32(m['winch_lat']) + f32(m['winch_lon']) + f32(m['winch_alt'])
        out += i16(trunc(m['winch_dir']))
    return out


def vector(v, scale):
    mag = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    if mag == 0:
        return u16(0) + i16(0) + i16(0) + i16(0)
    return u16(trunc(mag * scale)) + b''.join(i16(trunc(c * 32767 / mag)) for c in v)


def state_block(st):
    out = f32(st['time']) + f32(st['lat']) + f32(st['lon']) + f32(st['alt'])
    out += i16(trunc(st['roll'] * 32767 / math.pi)) + i16(trunc(st['pitch'] * 32767 / math.pi))
    out += u16(trunc(st['heading'] * 65535 / (2 * math.pi)))
    out += vector(st['vel'], 200) + vector(st['rate'], 500) + vector(st['acc'], 500) + vector(st['ang_acc'], 500)
    c = st['controls']
    elevator = max(-1.0, min(1.0, c['elevator'] + c['trim']))
    rudder = trunc(7 * c['rudder'] + 8)
    word = (trunc(7 * c['ailerons'] + 8) | trunc(7 * elevator + 8) << 4 | rudder << 8
            | trunc(15 * c['flaps']) << 12 | trunc(15 * c['throttle']) << 16
            | trunc(15 * c['airbrakes']) << 20 | rudder << 24)
    f = st['flags']
    flags = (f.get('gear', 0) | f.get('water', 0) << 1 | f.get('engine', 0) << 2 | f.get('canopy', 0) << 3
             | f.get('rope', 0) << 4 | f.get('thermals', 0) << 5)
    return out + u32(word) + u8(flags)


# --- the cases ---------------------------------------------------------------

TASK_A = [
    {'lat': 46.5, 'lon': 7.25, 'elev': 812.7, 'type': 2, 'radius': 1000.0, 'angle1': 123.9, 'name': 'Start Line'},
    {'lat': 46.6458, 'lon': 7.6512, 'elev': 2362.0, 'type': 1, 'radius': 500.0, 'angle1': 270.0, 'angle2': 45.0,
     'name': 'Niesen'},
    {'lat': 46.4981, 'lon': 7.2713, 'elev': -3.0, 'type': 0, 'radius': 3000.0, 'name': 'Finish'},
]

STATE_1 = {'time': 43215.5, 'lat': 46.52, 'lon': 7.31, 'alt': 1523.4, 'roll': 0.3, 'pitch': -0.05, 'heading': 4.0,
           'vel': (20.0, -5.0, 1.2), 'rate': (0.01, -0.02, 0.15), 'acc': (0.5, 0.1, -0.3), 'ang_acc': (0.0, 0.0, 0.0),
           'controls': {'ailerons': 0.25, 'elevator': 0.5, 'trim': 0.25, 'rudder': -0.5, 'flaps': 0.5,
                        'throttle': 0.0, 'airbrakes': 1.0},
           'flags': {'gear': 1, 'rope': 1, 'thermals': 1}}

STATE_2 = {'time': 43216.0, 'lat': 46.5201, 'lon': 7.3102, 'alt': 1530.0, 'roll': -0.2, 'pitch': 0.1, 'heading': 0.5,
           'vel': (30.0, 10.0, -2.0), 'rate': (0.0, 0.0, -0.05), 'acc': (1.0, 0.0, 0.0), 'ang_acc': (0.1, -0.2, 0.3),
           'controls': {'ailerons': -1.0, 'elevator': 0.0, 'trim': 0.0, 'rudder': 1.0, 'flaps': 0.0,
                        'throttle': 1.0, 'airbrakes': 0.0},
           'flags': {'engine': 1, 'canopy': 1, 'water': 1}}

CASES = []


def case(name, data):
    CASES.append((name, data))


case('task_empty', task_block([]))
case('task_a', task_block(TASK_A))
case('login', u8(LOGIN) + u8(1) + u8(8) + u32(0xDEADBEEF) + s('Anna Muster') + s('anna'))
case('server_info', u8(SERVER_INFO) + u8(1) + u8(8) + u8(3) + u8(0x23) + u8(7) + u8(14) + f32(43200.5)
     + s('demo') + s('Bergwiese') + s('27')
     + u16(trunc(2.5 * 100)) + u16(trunc(150.7)) + u16(trunc(2200.0)) + u16(trunc(1800.0)) + u16(40)
     + u16(trunc(4.56 * 10)) + u16(trunc(270.4))
     + u8(3)
     + u16(0) + u16(270) + u16(trunc(3.0 * 10))
     + u16(1000) + u16(trunc(280.9)) + u16(trunc(5.5 * 10))
     + u16(3000) + u16(300) + u16(trunc(12.34 * 10))
     + i32(45000) + u8(1) + i32(trunc(1500.9))
     + task_block(TASK_A) + s('Welcome!\nFly safe.'))
for method in range(4):
    m = {'method': method, 'rope': 60.9 if method == 1 else 1200.5, 'towplane': 'pawnee',
         'winch_model': 'skylaunch.nyx', 'winch_lat': 46.51, 'winch_lon': 7.26, 'winch_alt': 640.5,
         'winch_dir': 245.7}
    case('connect_method%d' % method, u8(CONNECT) + u32(0x1234ABCD) + u8(5) + s('ls4') + s('D-1234') + s('XY')
         + launch(m) + task_block(TASK_A if method == 1 else []))
case('connect_ok', u8(CONNECT_OK) + u8(0x21) + u8(7) + u8(14) + f32(43210.25) + u8(1) + u16(218))
case('existing_aircraft_method0', u8(EXISTING_AIRCRAFT) + u8(2) + s('ask21') + s('Anna Muster') + s('anna')
     + s('HB-1234') + s('AM') + launch({'method': 0}) + task_block([]))
case('new_aircraft_method2', u8(NEW_AIRCRAFT) + u8(6) + s('ka8') + s('Bert') + s('') + s('D-5678') + s('')
     + launch({'method': 2, 'rope': 900.0, 'winch_model': '', 'winch_lat': -33.25, 'winch_lon': -70.5,
               'winch_alt': 500.0, 'winch_dir': 10.0})
     + task_block(TASK_A))
case('aircraft_update', u8(AIRCRAFT_UPDATE) + u8(4) + state_block(STATE_1))
case('towplane_update', u8(TOWPLANE_UPDATE) + u8(4) + state_block(STATE_2))
case('aircraft_inactive', u8(AIRCRAFT_INACTIVE) + u8(4))
case('towplane_inactive', u8(TOWPLANE_INACTIVE) + u8(4))
case('aircraft_disconnect', u8(AIRCRAFT_DISCONNECT) + u8(6))
case('logout', u8(LOGOUT) + u8(3))
case('chat', u8(CHAT_MSG) + u8(3) + s('Thermal at the ridge, 2 m/s'))
case('chat_server', u8(CHAT_MSG) + u8(255) + s('Server restarts soon'))
case('system_msg', u8(SYSTEM_MSG) + s('Server shuts down in 5 minutes'))
VOICE = [b'\x01\x01\x00\x07\x01\x00\x03abc', b'\x00', b'\xfe\xed\xfa\xce']
case('voice_chat', u8(VOICE_CHAT) + u8(3) + u16(218) + u16(len(VOICE))
     + b''.join(u16(len(p)) + p for p in VOICE))
case('comm_frq', u8(COMM_FRQ) + u8(3) + u16(218))
case('server_sync', u8(SERVER_SYNC) + f32(43260.75))
case('thermal', u8(THERMAL) + f32(46.55) + f32(7.4) + i16(trunc(650.8)) + u16(1800) + u16(trunc(220.3))
     + u8(trunc(2.35 * 10)) + u8(trunc(1.8 * 10)) + u16(900) + f32(43000.5))
case('task_update', u8(TASK_UPDATE) + u8(3) + u8(5) + u8(1) + f32(1234.5) + f32(45678.25))
case('noop', u8(NOOP))
case('server_full', u8(SERVER_FULL))
case('unknown_player', u8(UNKNOWN_PLAYER))
case('version_too_old', u8(VERSION_TOO_OLD))

if __name__ == '__main__':
    out = sys.stdout
    out.write('# Multiplayer packets from tools/net_golden.py; do not edit by hand.\n')
    for name, data in CASES:
        out.write('%s %s\n' % (name, data.hex()))
