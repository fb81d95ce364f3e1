#!/usr/bin/python3
# An Ansible module that keeps a signature pad's pictures as wanted: it runs QXpicLoader's batch
# command with -onlychanged and a report, and maps the report to changed, failed and a message.

DOCUMENTATION = r"""
module: qxpicloader
short_description: Keep the pictures of an attached Velisto signature pad as wanted
description:
  - Runs C(QXpicLoader -update -onlychanged ... Report=FILE) and reads the JSON report.
  - Only pictures that differ from the pad's files are written; the pad restarts only when a sign
    screen was written. Check mode runs C(-check): nothing is written.
options:
  pictures:
    description: Slot key (PromoScreen1-4, SignInfoBg, SignInfoFg) to picture file on the host.
    type: dict
    required: true
  job:
    description: C(update) renumbers the promo screens from 1 and deletes the pad's others;
      C(replace) keeps each slot's file name and deletes nothing.
    type: str
    choices: [update, replace]
    default: update
  brightness:
    description: Display brightness 0 to 100, sent after the upload.
    type: int
  persist_brightness:
    description: Keep the brightness over a restart of the pad.
    type: bool
    default: false
  serial:
    description: The pad's serial number, when several are attached.
    type: str
  verify:
    description: Read every written file back (-verify).
    type: bool
    default: true
  executable:
    description: The QXpicLoader program.
    type: str
    default: QXpicLoader
  wrapper:
    description: Words put before the program (a test runs it inside padsim).
    type: list
    elements: str
    default: []
"""

import json
import os
import tempfile

from ansible.module_utils.basic import AnsibleModule

EXIT_TEXT = {0: "done", 1: "no supported pad found", 2: "the command line was refused",
             4: "the run was ended", 5: "writing to the pad failed"}


def command(params, check_mode, report):
    words = list(params["wrapper"]) + [params["executable"], "-" + params["job"], "-onlychanged"]
    if check_mode:
        words.append("-check")
    elif params["verify"]:
        words.append("-verify")
    for key, path in sorted(params["pictures"].items()):
        words.append(f"{key}={path}")
    if params["brightness"] is not None:
        words.append(f"vBrightness={params['brightness']}")
    if params["persist_brightness"]:
        words.append("pBrightness=1")
    if params["serial"]:
        words.append(f"PadSerial={params['serial']}")
    words.append("Report=" + report)
    return words


def main():
    module = AnsibleModule(
        argument_spec=dict(
            pictures=dict(type="dict", required=True),
            job=dict(type="str", choices=["update", "replace"], default="update"),
            brightness=dict(type="int"),
            persist_brightness=dict(type="bool", default=False),
            serial=dict(type="str"),
            verify=dict(type="bool", default=True),
            executable=dict(type="str", default="QXpicLoader"),
            wrapper=dict(type="list", elements="str", default=[]),
        ),
        supports_check_mode=True,
    )
    folder = tempfile.mkdtemp(prefix="qxpicloader-")
    report_file = os.path.join(folder, "report.json")
    try:
        rc, out, err = module.run_command(command(module.params, module.check_mode, report_file))
        try:
            with open(report_file, encoding="utf-8") as f:
                report = json.load(f)
        except (OSError, ValueError) as error:
            module.fail_json(msg=f"QXpicLoader wrote no report ({error}); exit {rc}: {err.strip()}", rc=rc)
    finally:
        if os.path.exists(report_file):
            os.remove(report_file)
        os.rmdir(folder)
    if report["check"]:
        changed = any(f["action"] in ("would-write", "would-delete") for f in report["files"])
    else:
        changed = report["changed"]
    actions = ", ".join(f"{f['name']} {f['action']}" for f in report["files"]) or "no pad file"
    message = f"{actions}; exit {report['exit']}: {EXIT_TEXT.get(report['exit'], 'unknown')}"
    if report["exit"] != 0:
        module.fail_json(msg=message + (f" ({err.strip()})" if err.strip() else ""), rc=rc, report=report,
                         changed=changed)
    module.exit_json(changed=changed, msg=message, report=report)


if __name__ == "__main__":
    main()
