"""The package's exceptions."""


class JobError(Exception):
    """An instrument operation ended with a result other than OK.

    ``result`` is the name of the service's EResult: "Cancel", "ComErr", "VersionErr",
    "FileErr", "FileTypeErr", "FdrEmpty" or "Busy". ``details`` holds the job's counters where
    it has them (a recorder upload's files and failed files, a route upload's counts).
    """

    def __init__(self, operation, result, details=None):
        self.operation = operation
        self.result = result
        self.details = dict(details or {})
        super().__init__(f"{operation} ended with {result}")


class ReadError(ValueError):
    """A file could not be read: ``path``, ``offset`` (None when it could not be opened) and
    ``reason`` say where and what; ``str()`` gives all three."""

    def __init__(self, path, message, offset, reason):
        self.path = path
        self.offset = offset
        self.reason = reason
        super().__init__(message)


class DeviceError(ConnectionError):
    """The instrument's device cannot be opened. ``reason`` is the name of the service's
    EDeviceError ("NotPresent", "PermissionDenied", "Busy", "NotATerminal", "Failed");
    ``str()`` is the sentence for the user, with the device and the remedy."""

    def __init__(self, reason, text):
        self.reason = reason
        super().__init__(text)
