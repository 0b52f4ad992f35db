#pragma once
// The engine's message box. Kinds: 1 information, 2 warning, 3 error, 4 question.
// Button sets and answers use the same codes: OK 32, Cancel 2, Abort 0, Retry 64, Ignore 8,
// Yes 256, No 16, Try Again 128, Continue 4; a set is the sum of its buttons' codes.
//
// ENGINE_MESSAGEBOX_ANSWER=<code> prints the box on standard error and answers with that code
// without showing anything, so tests and machines without a display never wait for a person.
namespace PAL {

enum MessageBoxKind { MessageBoxInformation = 1, MessageBoxWarning = 2, MessageBoxError = 3, MessageBoxQuestion = 4 };

enum MessageBoxAnswer {
    AnswerAbort = 0,
    AnswerCancel = 2,
    AnswerContinue = 4,
    AnswerIgnore = 8,
    AnswerNo = 16,
    AnswerOk = 32,
    AnswerRetry = 64,
    AnswerTryAgain = 128,
    AnswerYes = 256,
};

enum MessageBoxButtons {
    ButtonsOk = 32,
    ButtonsOkCancel = 34,
    ButtonsRetryCancel = 66,
    ButtonsAbortRetryIgnore = 72,
    ButtonsYesNo = 272,
    ButtonsYesNoCancel = 274,
    ButtonsCancelTryContinue = 134,
};

} // namespace PAL

int ShowMessageBox(const char* caption, const char* text, int kind, int buttonSet);
