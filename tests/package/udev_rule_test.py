"""The udev rule, read as udev reads it: each line parses into known keys with the right kind of
operator, and applied to a table of devices it gives access, the mark and the latency timer to
the listed bridge products only. udev itself cannot test a rule here (no devices, no udevd), so
the matching below follows udev's: KEY on the event's device, KEYS on that device or one parent,
all the KEYS of a rule on the same one; values are globs with '|' between alternatives.

    udev_rule_test.py RULES_FILE README
"""
import fnmatch
import re
import sys
import unittest

RULES, README = sys.argv[1], sys.argv[2]
BRIDGES = {"6001": "FT232R", "6014": "FT232H", "6015": "FT-X"}

MATCH_ONLY = {"ACTION", "SUBSYSTEM", "SUBSYSTEMS", "DRIVER", "DRIVERS", "ATTRS", "KERNEL",
              "KERNELS"}
ASSIGN_ONLY = {"GROUP", "MODE", "OWNER"}
EITHER = {"ENV", "ATTR", "TAG"}
TOKEN = re.compile(r'\s*([A-Z]+)(?:\{([^}]+)\})?\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*(,|$)')


def parse(text):
    """The rules as lists of (key, attribute, operator, value); fails on a line udev would not
    take as written."""
    rules = []
    for number, line in enumerate(text.replace("\\\n", "").splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        tokens, at = [], 0
        while at < len(line):
            m = TOKEN.match(line, at)
            if not m:
                raise ValueError(f"line {number}: cannot read {line[at:]!r}")
            key, attribute, op, value, _ = m.groups()
            matching = op in ("==", "!=")
            if key not in MATCH_ONLY | ASSIGN_ONLY | EITHER:
                raise ValueError(f"line {number}: unknown key {key}")
            if (key in MATCH_ONLY and not matching) or (key in ASSIGN_ONLY and matching):
                raise ValueError(f"line {number}: {key} with {op}")
            if (key in ("ENV", "ATTR", "ATTRS")) != (attribute is not None):
                raise ValueError(f"line {number}: {key} and its {{attribute}}")
            tokens.append((key, attribute, op, value))
            at = m.end()
        rules.append(tokens)
    return rules


def glob(pattern, value):
    return value is not None and any(fnmatch.fnmatchcase(value, p) for p in pattern.split("|"))


def apply(rules, device):
    """What the rules do to one event: the device is a dict of action, subsystem, driver,
    attributes and its parents (each a dict of subsystem, driver and attributes)."""
    env, tags, result = {}, set(), {}
    for tokens in rules:
        own, parent = [], []
        for key, attribute, op, value in tokens:
            if op in ("==", "!="):
                (parent if key.endswith("S") else own).append((key, attribute, op, value))
        if not all(holds(t, device, env) for t in own):
            continue
        if parent and not any(all(holds(t, node, env) for t in parent)
                              for node in [device] + device["parents"]):
            continue
        for key, attribute, op, value in tokens:
            if op in ("==", "!="):
                continue
            if key == "ENV":
                env[attribute] = value
            elif key == "TAG":
                tags.add(value)
            elif key == "ATTR":
                result[f"write {attribute}"] = value
            else:
                result[key] = value
    result.update({f"env {k}": v for k, v in env.items()})
    if tags:
        result["tags"] = tags
    return result


def holds(token, node, env):
    key, attribute, op, value = token
    actual = {
        "ACTION": node.get("action"),
        "SUBSYSTEM": node.get("subsystem"), "SUBSYSTEMS": node.get("subsystem"),
        "DRIVER": node.get("driver"), "DRIVERS": node.get("driver"),
        "KERNEL": node.get("kernel"), "KERNELS": node.get("kernel"),
        "ATTR": node.get("attributes", {}).get(attribute),
        "ATTRS": node.get("attributes", {}).get(attribute),
        "ENV": env.get(attribute),
    }[key]
    return glob(value, actual) == (op == "==")


def usb(vendor, product):
    return {"subsystem": "usb", "driver": "usb",
            "attributes": {"idVendor": vendor, "idProduct": product}}


def tty(action, vendor, product, driver="ftdi_sio"):
    port = {"subsystem": "usb-serial", "driver": driver, "attributes": {"latency_timer": "16"}}
    interface = {"subsystem": "usb", "driver": driver, "attributes": {}}
    return {"action": action, "subsystem": "tty", "kernel": "ttyUSB0", "attributes": {},
            "parents": [port, interface, usb(vendor, product)]}


def port(action, vendor, product, driver="ftdi_sio"):
    interface = {"subsystem": "usb", "driver": driver, "attributes": {}}
    return {"action": action, "subsystem": "usb-serial", "driver": driver, "kernel": "ttyUSB0",
            "attributes": {"latency_timer": "16"}, "parents": [interface, usb(vendor, product)]}


ACCESS = {"env LUMERA_BRIDGE": "1", "tags": {"uaccess"}, "GROUP": "dialout", "MODE": "0660"}


class UdevRule(unittest.TestCase):
    with open(RULES, encoding="utf-8") as f:
        rules = parse(f.read())

    def test_each_listed_bridge_gets_access_mark_and_latency_timer(self):
        for product in BRIDGES:
            with self.subTest(product=BRIDGES[product]):
                self.assertEqual(apply(self.rules, tty("add", "0403", product)),
                                 {**ACCESS, "write device/latency_timer": "1"})
                self.assertEqual(apply(self.rules, tty("change", "0403", product)), ACCESS)
                self.assertEqual(apply(self.rules, port("bind", "0403", product)),
                                 {"env LUMERA_BRIDGE": "1", "write latency_timer": "1"})

    def test_other_devices_are_left_alone(self):
        cases = {
            "FT2232H": tty("add", "0403", "6010"), "FT4232H": tty("add", "0403", "6011"),
            "FT2232H bind": port("bind", "0403", "6010"),
            "another vendor": tty("add", "067b", "2303", driver="pl2303"),
            "another vendor bind": port("bind", "067b", "2303", driver="pl2303"),
            "FT232R removed": tty("remove", "0403", "6001"),
            "FT232R port added": port("add", "0403", "6001"),
        }
        for name, device in cases.items():
            with self.subTest(name):
                self.assertEqual(apply(self.rules, device), {})

    def test_the_readme_lists_the_same_products(self):
        listed = set()
        for tokens in self.rules:
            for key, attribute, op, value in tokens:
                if key == "ATTRS" and attribute == "idProduct":
                    listed |= set(value.split("|"))
        self.assertEqual(listed, set(BRIDGES))
        with open(README, encoding="utf-8") as f:
            readme = f.read()
        for product, name in BRIDGES.items():
            self.assertTrue(re.search(rf"{name}[^\n]*{product}|{product}[^\n]*{name}", readme),
                            f"the README does not name {name} ({product}) on one line")

    def test_the_parser_refuses_what_udev_would_not_take(self):
        for line in ('GROUP=="dialout"', 'ACTION="add"', 'SUBSYSTEM=="tty" MODE="0660"',
                     'ATTR="1"', 'NAMEX="x"', 'MODE=0660'):
            with self.subTest(line):
                with self.assertRaises(ValueError):
                    parse(line)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
