// The codes of "+CMS ERROR": 0 to 127 are the network's causes, 128 to 255
// the service centre's, 300 and up the phone's own.
#include "NokiaSmsErrors.h"

#include <platform/intl.h>

namespace nokia {
namespace {

const char16_t* Reason(int code) {
    switch (code) {
    case 1:
        return TranslateTextW(u"Numero inesistente");
    case 8:
        return TranslateTextW(u"Invio bloccato dall'operatore");
    case 10:
        return TranslateTextW(u"Invio bloccato");
    case 21:
        return TranslateTextW(u"Messaggio rifiutato dalla rete");
    case 27:
        return TranslateTextW(u"Destinatario non raggiungibile");
    case 28:
        return TranslateTextW(u"Destinatario non identificato");
    case 29:
        return TranslateTextW(u"Servizio rifiutato dalla rete");
    case 30:
        return TranslateTextW(u"Destinatario sconosciuto");
    case 38:
        return TranslateTextW(u"Rete fuori servizio");
    case 41:
        return TranslateTextW(u"Guasto temporaneo della rete");
    case 42:
        return TranslateTextW(u"Rete congestionata");
    case 47:
        return TranslateTextW(u"Risorse della rete non disponibili");
    case 50:
        return TranslateTextW(u"Servizio non sottoscritto");
    case 69:
        return TranslateTextW(u"Servizio non disponibile");
    case 81:
        return TranslateTextW(u"Riferimento del messaggio non valido");
    case 95:
        return TranslateTextW(u"Messaggio non valido");
    case 96:
        return TranslateTextW(u"Informazioni obbligatorie non valide");
    case 97:
        return TranslateTextW(u"Tipo di messaggio sconosciuto alla rete");
    case 98:
        return TranslateTextW(u"Messaggio non atteso dalla rete");
    case 99:
        return TranslateTextW(u"Elemento di informazione sconosciuto alla rete");
    case 111:
        return TranslateTextW(u"Errore di protocollo");
    case 127:
        return TranslateTextW(u"Errore di interconnessione");
    case 128:
        return TranslateTextW(u"Interconnessione telematica non supportata");
    case 176:
        return TranslateTextW(u"Messaggio non supportato dal centro servizi");
    case 192:
        return TranslateTextW(u"Centro servizi occupato");
    case 193:
        return TranslateTextW(u"Nessun abbonamento al centro servizi");
    case 194:
        return TranslateTextW(u"Guasto del centro servizi");
    case 195:
        return TranslateTextW(u"Indirizzo del destinatario non valido");
    case 196:
        return TranslateTextW(u"Destinatario bloccato");
    case 197:
        return TranslateTextW(u"Messaggio doppio rifiutato");
    case 208:
        return TranslateTextW(u"Memoria della SIM piena");
    case 300:
        return TranslateTextW(u"Guasto del telefono");
    case 301:
        return TranslateTextW(u"Servizio messaggi del telefono riservato");
    case 302:
        return TranslateTextW(u"Operazione non consentita");
    case 303:
        return TranslateTextW(u"Operazione non supportata");
    case 304:
        return TranslateTextW(u"Messaggio non valido per il telefono");
    case 310:
        return TranslateTextW(u"SIM non inserita");
    case 311:
        return TranslateTextW(u"Serve il PIN della SIM");
    case 312:
        return TranslateTextW(u"Serve il PIN del telefono");
    case 313:
        return TranslateTextW(u"Guasto della SIM");
    case 314:
        return TranslateTextW(u"SIM occupata");
    case 315:
        return TranslateTextW(u"SIM errata");
    case 316:
        return TranslateTextW(u"Serve il PUK della SIM");
    case 317:
        return TranslateTextW(u"Serve il PIN2 della SIM");
    case 318:
        return TranslateTextW(u"Serve il PUK2 della SIM");
    case 320:
        return TranslateTextW(u"Guasto della memoria");
    case 321:
        return TranslateTextW(u"Posizione di memoria non valida");
    case 322:
        return TranslateTextW(u"Memoria piena");
    case 330:
        return TranslateTextW(u"Numero del centro servizi sconosciuto");
    case 331:
        return TranslateTextW(u"Nessun servizio di rete");
    case 332:
        return TranslateTextW(u"Tempo scaduto sulla rete");
    case 500:
        return TranslateTextW(u"Errore sconosciuto");
    default:
        return TranslateTextW(u"Il telefono ha rifiutato il messaggio");
    }
}

std::u16string Number(int code) {
    std::string digits = std::to_string(code);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

std::u16string SmsFailureText(int code) {
    return std::u16string(Reason(code)) + u" (" + Number(code) + u")";
}

} // namespace nokia
