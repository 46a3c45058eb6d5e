-- prune default edge types
-- "contradicts", "follows" and "mentions" go unless a link uses them.
DELETE FROM `edge_type`
WHERE `id` IN (
	'a7b8c9d0-e1f2-4a3b-4c5d-6e7f8a9b0c1d',
	'b8c9d0e1-f2a3-4b4c-5d6e-7f8a9b0c1d2e',
	'c9d0e1f2-a3b4-4c5d-6e7f-8a9b0c1d2e3f'
)
AND NOT EXISTS (SELECT 1 FROM `edge` WHERE `edge`.`edge_type_id` = `edge_type`.`id`);
--> statement-breakpoint
UPDATE `edge_type`
SET `description` = 'The source memo cites, quotes, or points to the target memo.'
WHERE `id` = 'f6a7b8c9-d0e1-4f2a-3b4c-5d6e7f8a9b0c'
AND (`description` IS NULL OR `description` = '');
